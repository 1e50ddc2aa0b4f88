#pragma once
// What the cash session windows share: the terminal check of the opening and
// closing windows, the plain question box, Enter moving to the next control
// and the self-driving timer that presses OK once the window is shown.
#include <QDialog>
#include <QString>

class QTimer;

// Reads DESC_CAI of this terminal. Without a CAIXA row: tells the operator
// (`TextoReinicio` + the terminal code + ", clique em OK para continuar!"),
// registers the terminal with its code as series, starts the program again
// and ends this process. The description otherwise.
QString BuscaDescricaoCaixa(const QString& TextoReinicio);

// The system's Yes/No question box; true on Yes.
bool PerguntaSistema(const QString& titulo, const QString& texto);

// A dialog of the cash windows: Enter moves to the next control and Esc
// closes it.
class TFrmCaixaBase : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCaixaBase(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Timer1 of the self-driving windows: 1 ms, running from creation; its
    // tick stops it, hides the window and calls `ok`.
    void IniciaTimer1(void (TFrmCaixaBase::*ok)());
    QTimer* Timer1 = nullptr;
};
