#pragma once

#include "arka/arka.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vexaro::testing {

// A real store in a temporary folder: the core box open and, unless told otherwise, the box of
// playlist "p1" selected.
class StoreFixture {
public:
    explicit StoreFixture(bool selectPlaylist = true) {
        engine = std::make_unique<arka::ArkaImpl>();
        engine->init(dir.path().toStdString());
        protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        storage = std::make_unique<StorageRepository>(*engine, *protector);
        QString error;
        EXPECT_TRUE(storage->initCoreStorage(&error, dir.path())) << error.toStdString();
        if (selectPlaylist) {
            EXPECT_TRUE(storage->openDataStorage(QStringLiteral("p1"), &error))
                << error.toStdString();
        }
    }
    ~StoreFixture() {
        storage.reset();
        engine.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<arka::ArkaImpl> engine;
    std::unique_ptr<DataProtector> protector;
    std::unique_ptr<StorageRepository> storage;
};

}  // namespace vexaro::testing
