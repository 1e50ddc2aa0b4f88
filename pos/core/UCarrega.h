#pragma once
// The wait window: shown without waiting while long start-up or sale work
// runs, with one line saying what is being done.
#include "ui_UCarrega.h"

#include <QWidget>

class TfrmCarrega : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCarrega(QWidget* parent = nullptr);
    ~TfrmCarrega() override; // clears frmCarrega

    QLabel* Men() const { return ui.Men; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();

    Ui::TfrmCarrega ui;
};

// The wait window on screen; null while there is none. Closing the window
// frees it and clears this reference.
inline TfrmCarrega* frmCarrega = nullptr;

// Creates the wait window when there is none and shows it without waiting.
TfrmCarrega* AbreCarrega();
// Writes `texto` into the wait window, when there is one, and lets it repaint.
void TextoCarrega(const QString& texto);
// The same, then waits `ms` milliseconds so that the text can be read.
void PausaCarrega(const QString& texto, int ms);
// Closes the wait window when there is one.
void FechaCarrega();
