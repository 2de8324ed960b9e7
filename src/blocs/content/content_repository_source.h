/*
 * Adapts a ContentRepository to the ContentSource interface that ContentBloc uses. Each catalogue
 * call is passed straight to the repository. beginLoad wraps the repository's load handle in a
 * function that reports whether that load was cancelled, and failures reports the repository's
 * count of failed list reads.
 */
#pragma once

#include "blocs/content/content_source.h"
#include "repositories/content/content_repository.h"

namespace vexaro {

// ContentBloc's catalogue source over the ContentRepository of the service registry.
class ContentRepositorySource final : public ContentSource {
public:
    // `repository` must outlive this source.
    explicit ContentRepositorySource(ContentRepository& repository) : m_repository(repository) {}

    std::function<bool()> beginLoad() override {
        auto load = m_repository.beginLoad();
        // The lambda holds its own copy of the handle, so the check still works after beginLoad
        // has returned.
        return [load] { return load->cancelled(); };
    }
    QCoro::Task<M3UCatalogue> parseM3U(QString url) override {
        return m_repository.parseM3U(std::move(url));
    }
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType type) override {
        return m_repository.getCategories(type);
    }
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType type) override {
        return m_repository.getContents(type);
    }
    QCoro::Task<QList<ChannelModelPtr>> getChannels() override {
        return m_repository.getChannels();
    }
    quint64 failures() const override { return m_repository.listFailures(); }

private:
    ContentRepository& m_repository;
};

}  // namespace vexaro
