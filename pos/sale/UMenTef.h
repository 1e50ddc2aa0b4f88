#pragma once
// The card-payment messages to the operator and the customer while a card
// operation runs, and the waiting window of a card program that answers by
// files. Both are shown without waiting, are created on first need and free
// themselves when closed.
#include <QDialog>

class QLabel;

// A card window without a title bar: a drawn edge keeps it apart from the
// closing window behind it, which has the same plain background when the
// installation has no skin pictures.
class TJanelaTEF : public QDialog {
public:
    explicit TJanelaTEF(QWidget* parent, Qt::WindowFlags flags);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TfrmMenTef : public TJanelaTEF {
    Q_OBJECT
public:
    explicit TfrmMenTef(QWidget* parent = nullptr);
    ~TfrmMenTef() override;

    QLabel* lMensagemOperador;
    QLabel* lMensagemCliente;
    QLabel* subMen;

    // Each label shows its text and is hidden when the text is empty.
    void MostraMensagens(const QString& operador, const QString& cliente);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The window while it exists.
inline TfrmMenTef* frmMenTef = nullptr;

class TfrmTEFDiscado : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTEFDiscado(QWidget* parent = nullptr);
    ~TfrmTEFDiscado() override;

    QLabel* Men;
};

inline TfrmTEFDiscado* frmTEFDiscado = nullptr;

// The skin picture `arquivo` behind a card window, when the installation has one.
void FundoTEF(QWidget& janela, const QString& arquivo);
// A centred bold label of the card windows.
QLabel* RotuloTEF(QWidget& janela, const char* nome, int pontos);

// The one wait of the card windows (the pause after a message, each second
// of a highlighted receipt copy): the interface stays alive meanwhile.
// `EscalaEsperaTEF` is its length in percent; tests set 0.
inline int EscalaEsperaTEF = 100;
void EsperaTEF(int milissegundos);
