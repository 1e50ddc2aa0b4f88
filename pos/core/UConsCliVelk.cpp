/*
 * Finds a client for the sale and hands it over. A search keeps its kind and text in m_tipo and
 * m_texto; Preenche turns them into a query, stores the records in m_linhas and mirrors them in
 * m_modelo, so a grid row number is also an index into m_linhas. Choosing a row updates or imports
 * the client, repeats the stored search and checks the registration. Only when ClienteCompleto
 * still holds, or for client code 1, are the sale's globals set and the dialog accepted.
 */
#include "UConsCliVelk.h"

#include "Func.h"
#include "UBanco.h"
#include "UCliErroCadastro.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UProdutoVELK.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlQuery>

namespace {

// A null value comes out as an empty string and outer blanks are dropped, so a field holding only
// spaces counts as missing in the checks below.
QString Texto(const QSqlRecord& r, const char* nome) {
    return CampoVELK(r, QString::fromLatin1(nome)).toString().trimmed();
}

} // namespace

// Each failing check overwrites the one before, so the order of the tests ranks the fields from
// least to most urgent. With an empty CEP and an invalid CPF, campo is first CEP and ends as
// CPF/CNPJ; the CEP is reported only on a later attempt.
QString CampoFaltanteCliente(const QSqlRecord& r) {
    QString campo;
    auto curto = [](const QString& t) { return t.isEmpty() || t.size() < 3; };
    if (Texto(r, "CEP").isEmpty())
        campo = QStringLiteral("CEP");
    if (Texto(r, "ESTADO").isEmpty())
        campo = QStringLiteral("ESTADO");
    if (curto(Texto(r, "BAIRRO")))
        campo = QStringLiteral("BAIRRO");
    if (curto(Texto(r, "CIDADE")))
        campo = QStringLiteral("CIDADE");
    if (Texto(r, "NUM_END").isEmpty())
        campo = QStringLiteral("NÚMERO");
    if (Texto(r, "CODCIDADE").size() != 7)
        campo = QStringLiteral("CÓDIGO IBGE DA CIDADE");
    if (curto(Texto(r, "ENDERECO")))
        campo = QStringLiteral("ENDEREÇO");
    if (curto(Texto(r, "NOME")))
        campo = QStringLiteral("NOME");
    if (Texto(r, "CPF").isEmpty() || !ValidaCPFCNPJ(Texto(r, "CPF")))
        campo = QStringLiteral("CPF/CNPJ");
    return campo;
}

TFrmConsCliVelk::TFrmConsCliVelk(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    m_modelo.setHorizontalHeaderLabels({QStringLiteral("CÓDIGO"), QStringLiteral("NOME DO CLIENTE"),
                                        QStringLiteral("CONVÊNIO"), QStringLiteral("CPF/CNPJ"),
                                        QStringLiteral("ENDEREÇO"), QStringLiteral("BAIRRO "),
                                        QStringLiteral("TELEFONE")});
    ui.DBGrid->setModel(&m_modelo);
    ui.DBGrid->setColumnHidden(APELIDO, true);
    ui.DBGrid->horizontalHeader()->setSectionResizeMode(NOME, QHeaderView::Stretch);
    ui.DBGrid->installEventFilter(this);
    ui.EdtCons->installEventFilter(this);
    connect(ui.BtnBuscar, &QPushButton::clicked, this, [this] { BtnBuscarClick(); });
    connect(ui.BtnSelecionar, &QPushButton::clicked, this, [this] { BtnSelecionarClick(); });
    connect(ui.DBGrid, &QTableView::doubleClicked, this, [this] { BtnSelecionarClick(); });
    connect(ui.BtnSair, &QPushButton::clicked, this, [this] { close(); });
    connect(ui.EdtCons, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText moves the cursor to the end, so its position is saved and put back to allow
        // editing in the middle of the text. setText does not emit textEdited, so the handler does
        // not call itself.
        const int pos = ui.EdtCons->cursorPosition();
        ui.EdtCons->setText(t.toUpper());
        ui.EdtCons->setCursorPosition(pos);
    });
    // finished is emitted after accept as well as after closing, so the lists are emptied on both
    // ways out.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmConsCliVelk::~TFrmConsCliVelk() = default;

void TFrmConsCliVelk::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmConsCliVelk::FormShow() {
    // Stays disabled until a search finds rows. Index 1 below is the search by name in Preenche.
    ui.BtnSelecionar->setEnabled(false);
    ui.ComboCons->setCurrentIndex(1);
    ui.EdtCons->clear();
    ui.EdtCons->setFocus();
}

void TFrmConsCliVelk::FormClose() {
    m_linhas.clear();
    m_modelo.removeRows(0, m_modelo.rowCount());
}

void TFrmConsCliVelk::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter on the grid moves to "Selecionar": Enter there (either key) selects.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        ui.BtnSelecionar->hasFocus() && ui.BtnSelecionar->isEnabled()) {
        ui.BtnSelecionar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Sees the keys before the search box and the grid do. Returning true swallows the key, so Enter
// in the search box does not travel on to the dialog.
bool TFrmConsCliVelk::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (o == ui.EdtCons && enter) { // EdtConsKeyPress
        BtnBuscarClick();
        return true;
    }
    if (o == ui.DBGrid && tecla == Qt::Key_F2) { // DBGridKeyDown
        ui.EdtCons->setFocus();
        return true;
    }
    if (o == ui.DBGrid && enter) { // DBGridKeyPress
        ui.BtnSelecionar->setFocus();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TFrmConsCliVelk::BtnBuscarClick() {
    const QString texto = ui.EdtCons->text().trimmed();
    const int tipo = ui.ComboCons->currentIndex();
    if (tipo == 0 && texto.isEmpty()) {
        ShowMessage(QStringLiteral("Digite o código do cliente"));
        ui.EdtCons->setFocus();
        return;
    }
    if (tipo == 2 && ui.EdtCons->text().isEmpty()) {
        ShowMessage(QStringLiteral("Digite o CNPJ/CPF"));
        ui.EdtCons->setFocus();
        return;
    }
    // A code that is not an int is refused here, because Preenche converts the text again without
    // a check and would search for 0.
    if (tipo == 0) {
        bool ok = false;
        texto.toInt(&ok);
        if (!ok) {
            ShowMessage(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
            return;
        }
    }
    // Kept as members so that BtnSelecionarClick can repeat this search whatever the controls hold
    // by then. An empty name is allowed: the pattern becomes % alone.
    m_tipo = tipo;
    m_texto = tipo == 2 ? ui.EdtCons->text() : texto;
    Preenche();
    if (m_linhas.empty()) {
        ui.BtnSelecionar->setEnabled(false);
    } else {
        ui.BtnSelecionar->setEnabled(true);
        ui.DBGrid->setFocus();
        ui.DBGrid->selectRow(0);
    }
}

void TFrmConsCliVelk::Preenche() {
    // Row to select again after the refill, read before removeRows discards the current index. The
    // clamp at the end covers a shorter result: row 5 with three rows left becomes row 2.
    const int atual = ui.DBGrid->currentIndex().isValid() ? ui.DBGrid->currentIndex().row() : 0;
    m_linhas.clear();
    m_modelo.removeRows(0, m_modelo.rowCount());
    const QString base = QStringLiteral("SELECT * FROM CLIENTES C WHERE C.CODIGO > 0");
    // Holds the ORDER BY, so it must come after the condition of the chosen search. The null test
    // is needed because <> is not true for a null DESATIVAR.
    const QString ativo = QStringLiteral(" AND (C.DESATIVAR <> 'SIM' OR C.DESATIVAR IS NULL) "
                                         "ORDER BY C.NOME");
    try {
        QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
        TTransacao t(velk);
        QSqlQuery q =
            m_tipo == 0 ? ExecutaSql(velk, base + QStringLiteral(" AND C.CODIGO = :CODIGO") + ativo,
                                     {{"CODIGO", m_texto.toInt()}})
            : m_tipo == 1
                ? ExecutaSql(velk, base + QStringLiteral(" AND C.NOME LIKE :NOME") + ativo,
                             {{"NOME", m_texto + u'%'}})
                : ExecutaSql(velk, base + QStringLiteral(" AND C.CPF = :CPF") + ativo,
                             {{"CPF", m_texto}});
        for (TLinhasSql leitor(q); leitor.next();)
            m_linhas.push_back(leitor.Registro());
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    for (const QSqlRecord& r : m_linhas) {
        QList<QStandardItem*> linha;
        for (const char* c : {"CODIGO", "NOME", "APELIDO", "CPF", "ENDERECO", "BAIRRO", "TELEFONE"})
            linha << new QStandardItem(CampoVELK(r, QString::fromLatin1(c)).toString());
        // DBGridDrawColumnCell: blocked clients in red, normal ones in green.
        const QString bloqueio = Texto(r, "BLOQUEAR");
        const QColor cor = bloqueio == u"BLOQUEADO" ? QColor(0xc0, 0, 0)
                           : bloqueio == u"NORMAL"  ? QColor(0, 0x80, 0)
                                                    : QColor();
        if (cor.isValid())
            for (QStandardItem* i : linha)
                i->setForeground(cor);
        // The model takes ownership of the items. Appending in the order of m_linhas keeps row
        // numbers and indexes equal.
        m_modelo.appendRow(linha);
    }
    if (!m_linhas.empty())
        ui.DBGrid->selectRow(qMin(atual, int(m_linhas.size()) - 1));
}

void TFrmConsCliVelk::BtnSelecionarClick() {
    const QModelIndex i = ui.DBGrid->currentIndex();
    if (!i.isValid() || i.row() >= int(m_linhas.size()))
        return;
    // A copy, because Preenche clears m_linhas, and so does FormClose after accept; a reference
    // would dangle.
    QSqlRecord r = m_linhas[size_t(i.row())];
    const int codigo = CampoVELK(r, QStringLiteral("CODIGO")).toInt();
    if (codigo != 1) {
        // Raised before each import, so the result of a client chosen earlier does not carry over
        // to this one.
        ClienteCompleto = true;
        if (BuscaCNPJCliente(codigo))
            AtualizaClienteVELK(codigo);
        else
            ImportaClienteVELK(codigo);
        Preenche();
        const QString campo = CampoFaltanteCliente(r);
        if (!campo.isEmpty())
            ClienteCompleto = false;
        if (!ClienteCompleto) {
            TFrmCliErroCadastro aviso(this);
            aviso.ui.lbl_erro_campo->setText(campo);
            velk::ExecModal(aviso);
            ui.EdtCons->setFocus();
            return;
        }
    }
    CodClienteVenda = codigo;
    CNPJClienteVenda = Texto(r, "CPF");
    CodTipoVenda = 1;
    // 0 means that no payment form was found, that the lookup failed or that there is no data
    // module.
    CodFormaPadrao = DM ? DM->BuscaFormaPagamento(QStringLiteral("DN")) : 0;
    const QString info2 = QStringLiteral("Cliente : ") + Texto(r, "NOME").left(51);
    NaTelaVenda([info2](const TControlesTelaVenda& c) {
        if (c.info2)
            c.info2->setText(info2);
        if (c.info3)
            c.info3->setText(QStringLiteral("Tipo venda : A VISTA"));
    });
    accept();
}
