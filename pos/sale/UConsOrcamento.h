#pragma once
// Local quotes window: the quotes already copied into the terminal's quote
// tables, listed by number, date, open status or value; one of them is sold
// through the sale screen or taken off the open list. The fallback of the
// back-office import when the back office is out of reach.
#include "UConfIni.h"
#include "UCurrency.h"
#include "ui_UConsOrcamento.h"

#include <QDialog>
#include <QStandardItemModel>
#include <optional>

class QComboBox;
class QLineEdit;

// Helpers the two quote windows share.
namespace dav {

// The value typed in a "VALOR" search: every "." becomes "," in the field,
// then the text must read as a number with a decimal comma; otherwise the
// message is shown, the field focused and nothing returned.
std::optional<velk::Currency> ValorConsulta(QLineEdit& campo);
// Characters a quote search field takes: digits, Backspace, Enter, plus
// `extras`.
bool CaractereAceito(QChar c, const QString& extras);
// Selects the index saved under `chave` when it can be read, else `padrao`.
void IndiceSalvo(QComboBox& combo, const ConfIni::Chave& chave, int padrao);

// The key field of a search mode: the group's title, the dates (with "A")
// or the text field, right-aligned for a value; the field to type in focused.
template <typename Ui>
void AplicaModo(Ui& ui, const QString& titulo, bool datas, bool valor, bool foco) {
    ui.EdtCons->clear();
    ui.GB2->setTitle(titulo);
    ui.EdtDataIni->setVisible(datas);
    ui.EdtDataFin->setVisible(datas);
    ui.LblA->setVisible(datas);
    ui.EdtCons->setVisible(!datas);
    ui.EdtCons->setAlignment(valor ? Qt::AlignRight : Qt::AlignLeft);
    if (datas)
        ui.EdtDataIni->setFocus();
    else if (foco)
        ui.EdtCons->setFocus();
}

} // namespace dav

class TFrmConsOrcamento : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsOrcamento(QWidget* parent = nullptr);
    ~TFrmConsOrcamento() override;

    enum Coluna {
        SEQUENCIA_DAV,
        NFCE,
        CALC_STATUS,
        DATA,
        TOTAL,
        NOME_CLI,
        NOME_TPV,
        NOME_VEND,
        CODIGO, // hidden: the quote's key
        Colunas
    };
    // STATUS 0 "ABERTO", 1 "FECHADO", 3 "ENVIADO NFC-E", blank otherwise.
    static QString CalcStatus(int status);

    int Tag = 0;
    Ui::TFrmConsOrcamento ui;
    QStandardItemModel Lista;
    // The list was opened by the last search.
    bool ListaAberta = false;

    void ComboConsChange();
    void BtnOkClick();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void done(int r) override;

private:
    void FormShow();
    void FormClose();
    // CODIGO of the current row; 0 when none.
    int QuoteAtual() const;
    bool MarcaEnviada(int codigo, bool comCaixa);
};
