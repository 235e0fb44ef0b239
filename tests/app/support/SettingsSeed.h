/*
 * Writes installation records and default values into the settings database in the test home's
 * settings folder, through a data module of its own, so that a window opened afterwards finds them
 * as stored settings. It has to run before that window opens, and it connects, writes and
 * disconnects within the one call.
 */
#pragma once

#include "DataModule.h"
#include "support/TestHome.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Installation records and defaults stored in the test home's settings before a window opens.
struct SeedInstallation {
    QString version, local, roaming, program;
};

inline void seedSettings(const QList<SeedInstallation>& installations,
                         const QList<QPair<QString, QVariant>>& defaults = {}) {
    // A separate module from the window's own, so seeding leaves no open connection or table
    // behind for the window to meet.
    TDataModule1 seed;
    seed.setDirectory(TestHome::settingsFolder());
    seed.connectDatabase();
    seed.tblMain->open();
    for (const SeedInstallation& row : installations) {
        seed.tblMain->insert();
        seed.tblMain->setField("Opera_Version", row.version);
        seed.tblMain->setField("OperaLocalFolder", row.local);
        seed.tblMain->setField("OperaRoamingFolder", row.roaming);
        seed.tblMain->setField("OperaProgramFolder", row.program);
        seed.tblMain->post();
    }
    seed.tblDefaults->open();
    // Defaults go into the row the table opens on, edited in place rather than inserted, and with
    // no defaults that table is only opened.
    if (!defaults.isEmpty()) {
        seed.tblDefaults->edit();
        for (const auto& [field, value] : defaults)
            seed.tblDefaults->setField(field, value);
        seed.tblDefaults->post();
    }
    seed.disconnectDatabase();
}
