#pragma once
// The backup program's status window: a borderless window in the middle of
// the screen with the current step of the run in lblStatus.
#include "ui_UStatusBackup.h"

#include <QWidget>

namespace backup {

class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);
    Ui::TfrmStatus ui;
};

} // namespace backup
