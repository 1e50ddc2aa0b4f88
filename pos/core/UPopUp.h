#pragma once
// Toast: a small borderless note that closes itself after 20 seconds.
#include "ui_UPopUp.h"

#include <QString>
#include <QWidget>

class QTimer;

class TPopup : public QWidget {
    Q_OBJECT
public:
    explicit TPopup(QWidget* parent = nullptr);

    // Filled by the caller before the window is shown.
    QString Titulo;
    QString Mensagen;
    bool Financeiro = false; // kept for the caller; the toast does not use it

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void FormShow();
    void Timer1Timer();
    void Image2Click();

    Ui::TPopup ui;
    QTimer* Timer1;
};
