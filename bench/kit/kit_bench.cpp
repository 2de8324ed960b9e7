// The UI thread's work for a 200,000-row list: building the model, laying it out, scrolling to
// the last row and painting one screenful. Each should stay under one frame (16 ms).

#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <vector>
#include "shared/config/huge_page_heap.h"

namespace {

using vexaro::kit::ChannelRowDelegate;
using vexaro::kit::LazyListView;
using vexaro::kit::VectorListModel;

constexpr int kRows = 200'000;

struct Channel {
    QString title;
    QString number;
};

QVariant channelRole(const std::shared_ptr<Channel>& c, int role) {
    switch (role) {
    case vexaro::kit::TitleRole: return c->title;
    case vexaro::kit::BadgeRole: return c->number;
    default: return {};
    }
}

std::vector<std::shared_ptr<Channel>> channels() {
    std::vector<std::shared_ptr<Channel>> v;
    v.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        v.push_back(std::make_shared<Channel>(
            Channel{QStringLiteral("Channel %1 HD").arg(i), QString::number(i + 1)}));
    return v;
}

struct Fixture {
    Fixture() : model(channelRole) {
        view.setModel(&model);
        view.setItemDelegate(new ChannelRowDelegate(&view));
        view.setItemSize(QSize(600, 60));
        view.resize(600, 900);
        view.show();
    }
    VectorListModel<std::shared_ptr<Channel>> model;
    LazyListView view;
};

// setItems (the catalogue arrives) up to a laid-out view showing the last row.
void BM_BuildAndScrollToLast(benchmark::State& state) {
    const auto items = channels();
    Fixture f;
    for (auto _ : state) {
        f.model.setItems(items);
        f.view.scrollToRow(kRows - 1, QAbstractItemView::PositionAtBottom);
        f.view.doItemsLayout();
        benchmark::DoNotOptimize(f.view.verticalScrollBar()->value());
    }
}
BENCHMARK(BM_BuildAndScrollToLast)->Unit(benchmark::kMillisecond);

// The catalogue arriving in 200 batches, flushed as one insert.
void BM_AppendInBatches(benchmark::State& state) {
    const auto items = channels();
    Fixture f;
    for (auto _ : state) {
        f.model.setItems({});
        for (int b = 0; b < 200; ++b)
            f.model.append(std::vector<std::shared_ptr<Channel>>(items.begin() + b * 1000,
                                                                 items.begin() + (b + 1) * 1000));
        f.model.flush();
        f.view.doItemsLayout();
        benchmark::DoNotOptimize(f.model.rowCount());
    }
}
BENCHMARK(BM_AppendInBatches)->Unit(benchmark::kMillisecond);

// Jumping between the first and the last row of a built list.
void BM_ScrollToLast(benchmark::State& state) {
    Fixture f;
    f.model.setItems(channels());
    f.view.doItemsLayout();
    bool last = true;
    for (auto _ : state) {
        f.view.scrollToRow(last ? kRows - 1 : 0);
        benchmark::DoNotOptimize(f.view.verticalScrollBar()->value());
        last = !last;
    }
}
BENCHMARK(BM_ScrollToLast)->Unit(benchmark::kMicrosecond);

// One frame: painting the visible rows at the end of the list.
void BM_PaintScreenful(benchmark::State& state) {
    Fixture f;
    f.model.setItems(channels());
    f.view.scrollToRow(kRows - 1, QAbstractItemView::PositionAtBottom);
    QImage frame(f.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::black);
        f.view.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
