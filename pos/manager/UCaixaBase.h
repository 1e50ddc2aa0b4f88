#pragma once
// What the cash session windows share: the terminal check of the opening and
// closing windows, the plain question box, Enter moving to the next control
// and the self-driving timer that presses OK once the window is shown.
#include <QDialog>
#include <QString>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Reads DESC_CAI of this terminal. Without a CAIXA row: tells the operator
// (`TextoReinicio` + the terminal code + ", clique em OK para continuar!"),
// registers the terminal with its code as series, starts the program again
// and ends this process. The description otherwise.
QString BuscaDescricaoCaixa(const QString& TextoReinicio);

// The system's Yes/No question box; true on Yes.
bool PerguntaSistema(const QString& titulo, const QString& texto);

// The opening and closing windows: terminal code and description, the
// fields of the window, OK and "&Sair", a status bar. Enter moves to the next
// control, Esc closes. Timer1 (1 ms, running from creation) stops itself,
// hides the window and presses OK.
class TFrmCaixaBase : public QDialog {
    Q_OBJECT
public:
    TFrmCaixaBase(const QString& nome, const QString& titulo, QWidget* parent = nullptr);

    virtual void BtnOkClick() = 0;
    // The terminal check (BuscaDescricaoCaixa with FTextoReinicio).
    void BuscaCaixa();

protected:
    void showEvent(QShowEvent* event) override; // runs FormShow
    virtual void FormShow() = 0;
    void keyPressEvent(QKeyEvent* event) override;
    // A field of the form, below the ones already added.
    QLineEdit* Campo(const char* nome, const QString& rotulo);
    // Ends the construction: buttons, status bar, size; the timer starts.
    void Completa(int altura);

    QString FTextoReinicio;
    QLineEdit* EdtCodCaixa;
    QLineEdit* EdtNomeCaixa;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancelar = nullptr;
    QLabel* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

private:
    QFormLayout* FCampos;
};
