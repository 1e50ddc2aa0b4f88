#pragma once
// Status window of the web-service calls; a click on it asks the running batch
// to stop.
#include "ui_UStatus.h"

#include <QWidget>

// Set by a click on the status window; the batches of web-service calls test it
// between items and clear it when they start. User-interface thread only.
inline bool CancelaComunicacao = false;

class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    QLabel* lblStatus() const { return ui.lblStatus; }
    // The hint "Clique aqui para cancelar!", shown while a batch can be stopped.
    QLabel* lblCancelar() const { return ui.lblCancelar; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormClick();

    Ui::TfrmStatus ui;
};
