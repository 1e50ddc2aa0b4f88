/*
 * Searches products by code, name, barcode, reference or stock and hands the chosen one to the
 * cash window. A TOrigemProdutos record supplies the SQL pieces, field names, columns and
 * switches, so the base dialog builds its queries without naming a table of products itself. A
 * search fills m_linhas, Preenche draws those records in the grid, and Atual goes back from the
 * current grid row to its record; both must therefore keep the same order. Enter or a double click
 * passes through the checks to Entrega, which writes into the cash window's entry field and
 * replays Enter there. The search mode is kept in the INI file between windows.
 */
#include "UConsProd.h"

#include "UBanco.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDialog.h"
#include "UEntradaVenda.h"
#include "ULog.h"
#include "UTeclasConsulta.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>

using velk::Currency;

namespace {

const QString Erro = QStringLiteral("ERRO");

// Trimming makes a NULL and a value of blanks alike empty, which is what SemCodigo tests for.
QString Texto(const QSqlRecord& r, const char* campo) {
    return r.value(QString::fromLatin1(campo)).toString().trimmed();
}

QSqlDatabase BancoLocal() {
    return DM->IBDatabase.Banco();
}

} // namespace

// Four decimals are requested so that a comma is there to stop the loop: "10,0000" becomes "10,"
// and then "10", keeping the zero of the ten, and "2,5000" becomes "2,5".
QString TextoQuantidade(Currency q) {
    QString t = q.ParaTextoBr(4, false);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u','))
        t.chop(1);
    return t;
}

TFrmConsProdBase::TFrmConsProdBase(TOrigemProdutos origem, QWidget* parent)
    : QDialog(parent), m_origem(std::move(origem)) {
    ui.setupUi(this);
    setWindowTitle(m_origem.Titulo);
    QStringList titulos;
    for (const TColunaProduto& c : m_origem.Colunas)
        titulos << QString::fromUtf8(c.Titulo);
    m_modelo.setHorizontalHeaderLabels(titulos);
    // The headings are set before this, so the columns exist when they are hidden and sized below.
    // The view also gets its selection model here, so the currentRowChanged connection has to come
    // later.
    ui.DBGrid->setModel(&m_modelo);
    for (size_t i = 0; i < m_origem.Colunas.size(); ++i)
        ui.DBGrid->setColumnHidden(int(i), m_origem.Colunas[i].Oculta);
    // Codes and numbers as wide as they are; the description takes the rest.
    ui.DBGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The name column is found by its field name, not by position, so an origin may order its
    // columns freely.
    for (size_t i = 0; i < m_origem.Colunas.size(); ++i)
        if (qstrcmp(m_origem.Colunas[i].Campo, m_origem.Nome) == 0)
            ui.DBGrid->horizontalHeader()->setSectionResizeMode(int(i), QHeaderView::Stretch);
    ui.DBGrid->verticalHeader()->hide();
    ui.DBGrid->setWordWrap(false);
    ui.DBGrid->setFocusPolicy(Qt::ClickFocus); // no tab stop
    m_lojas.setHorizontalHeaderLabels({QStringLiteral("LOJA"), QStringLiteral("ESTOQUE")});
    ui.DBGrid_Multiloja->setModel(&m_lojas);
    ui.DBGrid_Multiloja->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui.PMultiloja->hide();
    ui.StatusBar1->showMessage(QStringLiteral(
        "[F2] Código, Nome ou Referência         [F3] Nova Consulta          [ESC]  Sair"));
    ui.StatusBar1->setSizeGripEnabled(false);
    consulta::Maiusculas(ui.EdtConsulta);
    ui.EdtConsulta->installEventFilter(this);
    ui.DBGrid->installEventFilter(this);
    const QList<QRadioButton*> modos = {ui.RDG0, ui.RDG1, ui.RDG2, ui.RDG3, ui.RDG4};
    // clicked is emitted for the operator's own click but not for setChecked, so choosing a mode
    // with the mouse empties the search field while DefineModo leaves the text in place.
    for (QRadioButton* b : modos)
        connect(b, &QRadioButton::clicked, this, [this] {
            ui.EdtConsulta->clear();
            ui.EdtConsulta->setFocus();
        });
    connect(ui.BtnBuscar, &QPushButton::clicked, this, [this] { BtnBuscarClick(); });
    connect(ui.DBGrid, &QTableView::doubleClicked, this, [this] { DBGridDblClick(); });
    connect(ui.DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { CarregaLojas(); });
    FormCreate();
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmConsProdBase::~TFrmConsProdBase() = default;

void TFrmConsProdBase::FormCreate() {
    // The local setting, for both twins; the local window's "Estoque" mode
    // may have switched the flag on since the last window.
    try {
        // The parameter is read from the terminal database even when the origin lists products
        // from another one.
        QSqlDatabase db = BancoLocal();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT MOSTRAR_SOMENTE_PROD_COM_EST FROM "
                                                "PARAMETROS WHERE COD_EMP = :COD_EMP"),
                                 {{"COD_EMP", CodEmpresa}});
        // Without a row for this CodEmpresa the flag keeps the value it already had; the same
        // holds when the query fails.
        if (q.next())
            SomenteComEstoque = q.value(0).toString().trimmed() == u"S";
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Permissão de exibição do estoque: ") +
                 QString::fromUtf8(e.what()));
        MostraMensagem(QStringLiteral("Erro ao verificar permissão de exibição do estoque."),
                       QStringLiteral("Lendo permissão"), Erro);
    }
    if (SomenteComEstoque)
        setWindowTitle(m_origem.TituloEstoque);
}

// The position of a button in the array is the numeric value of its Modo, the same number
// FormClose saves. Reordering the array or the enum would change the meaning of saved settings.
TFrmConsProdBase::Modo TFrmConsProdBase::ModoAtual() const {
    const QRadioButton* modos[] = {ui.RDG0, ui.RDG1, ui.RDG2, ui.RDG3, ui.RDG4};
    for (int i = 0; i < 5; ++i)
        if (modos[i]->isChecked())
            return Modo(i);
    return mNome;
}

void TFrmConsProdBase::DefineModo(Modo m) {
    QRadioButton* modos[] = {ui.RDG0, ui.RDG1, ui.RDG2, ui.RDG3, ui.RDG4};
    modos[m]->setChecked(true);
}

void TFrmConsProdBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmConsProdBase::FormShow() {
    // Lets done() run FormClose again when the same window object is shown a second time.
    m_fechada = false;
    bool ok = false;
    const int salvo =
        TDM::LeIni(ConfIni::Caminho(), QStringLiteral("VENDAS"), QStringLiteral("CONSULPRO"))
            .trimmed()
            .toInt(&ok);
    // A missing, non-numeric or out-of-range setting falls back to the name search; the range
    // check also protects the array index in DefineModo.
    DefineModo(ok && salvo >= 0 && salvo <= 4 ? Modo(salvo) : mNome);
    if (MultiLoja) {
        ui.PMultiloja->show();
        // With several stores the panel shows the stock per store, so the grid's own stock column
        // is hidden.
        for (size_t i = 0; i < m_origem.Colunas.size(); ++i)
            if (qstrcmp(m_origem.Colunas[i].Campo, m_origem.Estoque) == 0)
                ui.DBGrid->setColumnHidden(int(i), true);
    }
    ui.EdtConsulta->clear();
    // Takes over what the cashier had already typed in the cash window. "3*ARROZ" gives quantity 3
    // and searches for "ARROZ".
    if (AbreBuscaProdutoSempre && FrmVendasCaixa) {
        DefineModo(mNome);
        QuantidadeBusca = Currency::DeInteiro(1);
        const QString texto = FrmVendasCaixa->ui.EdtCodBarra->text().trimmed();
        QString busca = texto;
        // The loop does not stop at the first separator, so the last one decides the search text:
        // "2*AB-CD" keeps quantity 2 but searches for "CD". A "-" cuts the text without setting a
        // quantity, and at most 20 characters are taken after a separator.
        for (qsizetype i = 0; i < texto.size(); ++i) {
            if (texto[i] != u'*' && texto[i] != u'-')
                continue;
            busca = texto.mid(i + 1, 20);
            if (texto[i] == u'*') {
                const auto q = velk::ValorDigitado(texto.left(i));
                if (!q)
                    return; // no quantity: the show ends here
                QuantidadeBusca = *q;
            }
        }
        // "pq" stays in the entry field, because Entrega appends the code to it. Other text is
        // moved out of the field, otherwise the code would be appended to the search text.
        if (texto != u"pq" && texto != u"PQ") {
            ui.EdtConsulta->setText(busca);
            FrmVendasCaixa->ui.EdtCodBarra->clear();
            if (!busca.trimmed().isEmpty())
                BtnBuscarClick();
        }
    }
    // When the search above found rows, the focus is already on the grid and must stay there.
    if (m_linhas.empty())
        ui.EdtConsulta->setFocus();
}

// Joins the origin's base SELECT, one condition for the mode, the active filter, the optional
// stock filter and the order. The typed text goes in as the bound value TEXTO, never into the SQL
// itself.
void TFrmConsProdBase::BtnBuscarClick() {
    const Modo modo = ModoAtual();
    QString texto = ui.EdtConsulta->text().trimmed();
    QString sql = m_origem.SqlBase + QStringLiteral(" WHERE ");
    QVariant valor;
    // With ProdQPS the text may stand anywhere in the field ("%ARROZ%"); without it the field must
    // begin with the text ("ARROZ%"). Empty text matches any value that is not NULL.
    const QString qps = ProdQPS ? QStringLiteral("%") : QString();
    switch (modo) {
    case mCodigo: {
        if (texto.isEmpty()) {
            consulta::CaixaAviso(QStringLiteral("Nenhum código de produto informado!"));
            ui.EdtConsulta->setFocus();
            return;
        }
        // The code is compared as a number. Input that does not convert returns before the list is
        // cleared, so the previous result stays on screen.
        bool ok = false;
        valor = texto.toLongLong(&ok);
        if (!ok) {
            ShowMessage(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
            ui.EdtConsulta->setFocus();
            return;
        }
        sql += m_origem.SqlCodigo + QStringLiteral(" = :TEXTO");
        break;
    }
    case mNome:
        sql += m_origem.SqlNome + QStringLiteral(" LIKE :TEXTO");
        valor = qps + texto + u'%';
        break;
    case mCodBarra:
        // Empty text is not padded, since zeros would turn a search for everything into a search
        // for one code. The padded text is written back so the operator sees what was searched.
        if (!texto.isEmpty() && ColocaZeros) {
            texto = velk::ZerosEsquerda(texto, NumZeros);
            ui.EdtConsulta->setText(texto);
        }
        sql += m_origem.SqlBarra + QStringLiteral(" LIKE :TEXTO");
        valor = qps + texto + u'%';
        break;
    case mReferencia:
        sql += m_origem.SqlReferencia + QStringLiteral(" LIKE :TEXTO");
        valor = qps + texto + u'%';
        break;
    case mEstoque:
        // A condition is needed here because the next piece starts with AND. It has no :TEXTO, so
        // this mode runs the query without parameters.
        sql += m_origem.SqlCodigo + QStringLiteral(" > 0");
        // The flag is set before it is tested below, so it already applies to this search, and it
        // stays on for later searches in other modes.
        if (m_origem.ModoEstoqueLigaFiltro)
            SomenteComEstoque = true;
        break;
    }
    sql += QStringLiteral(" AND ") + m_origem.Ativo;
    if (SomenteComEstoque)
        sql += QStringLiteral(" AND ") + m_origem.SqlEstoque + QStringLiteral(" > 0");
    sql += modo == mEstoque
               ? QStringLiteral(" ORDER BY ") + m_origem.SqlEstoque + QStringLiteral(" DESC")
               : QStringLiteral(" ORDER BY ") + m_origem.SqlNome;

    // The records go first: removing grid rows can move the current row and call CarregaLojas, and
    // with m_linhas empty Atual returns null instead of a record that no longer matches.
    m_linhas.clear();
    m_modelo.removeRows(0, m_modelo.rowCount());
    try {
        QSqlDatabase db = m_origem.Banco();
        TTransacao t(db);
        QSqlQuery q =
            modo == mEstoque ? ExecutaSql(db, sql) : ExecutaSql(db, sql, {{"TEXTO", valor}});
        // The records are copied out here, so the grid needs no open query or transaction
        // afterwards.
        m_linhas = TLinhasSql(q, db).Registros();
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Consulta de produtos: ") + QString::fromUtf8(e.what()));
        ShowMessage(QString::fromUtf8(e.what()));
    }
    // Runs after a failure too; if the read failed, m_linhas is still empty, the grid is blank and
    // the focus returns to the search text.
    Preenche();
    if (m_linhas.empty()) {
        ui.EdtConsulta->setFocus();
        ui.EdtConsulta->selectAll();
    } else {
        ui.DBGrid->setFocus();
        ui.DBGrid->selectRow(0);
        CarregaLojas();
    }
}

void TFrmConsProdBase::Preenche() {
    // Keeps the row changes of the rebuild from starting a store query through currentRowChanged.
    // The block ends when the method returns.
    const QSignalBlocker bloqueio(ui.DBGrid->selectionModel());
    m_modelo.setRowCount(0);
    m_modelo.setRowCount(int(m_linhas.size()));
    for (int l = 0; l < int(m_linhas.size()); ++l) {
        const QSqlRecord& r = m_linhas[size_t(l)];
        // A stock that rounds to no whole unit is drawn red.
        const bool semEstoque = ValorMonetario(r.value(QString::fromLatin1(m_origem.Estoque)))
                                    .Arredonda(0, velk::Arredondamento::MeioPar) <= Currency();
        for (int c = 0; c < int(m_origem.Colunas.size()); ++c) {
            const TColunaProduto& col = m_origem.Colunas[size_t(c)];
            const QVariant v = r.value(QString::fromLatin1(col.Campo));
            // Negative Casas means plain text; zero or more is a number with that many decimals,
            // aligned right. The model owns the item once setItem receives it.
            auto* item = new QStandardItem(
                col.Casas < 0 ? v.toString().trimmed() : ValorMonetario(v).ParaTextoBr(col.Casas));
            if (col.Casas >= 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (semEstoque)
                item->setForeground(QColor(Qt::red));
            m_modelo.setItem(l, c, item);
        }
    }
}

// Null when no row is current or the row has no record. The pointer leads into m_linhas and is
// valid until the next search changes that list.
const QSqlRecord* TFrmConsProdBase::Atual() const {
    const QModelIndex i = ui.DBGrid->currentIndex();
    if (!i.isValid() || i.row() >= int(m_linhas.size()))
        return nullptr;
    return &m_linhas[size_t(i.row())];
}

void TFrmConsProdBase::CarregaLojas() {
    if (!MultiLoja)
        return;
    // Cleared before anything can return or fail, so the stocks of the previous product do not
    // remain under another one.
    m_lojas.setRowCount(0);
    const QSqlRecord* p = Atual();
    if (!p)
        return;
    try {
        QSqlDatabase db = m_origem.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, m_origem.SqlLojas,
                                 {{"COD_PRO", p->value(QString::fromLatin1(m_origem.Codigo))}});
        for (TLinhasSql l(q, db); l.next();)
            m_lojas.appendRow(
                {new QStandardItem(l.value(QStringLiteral("NOME")).toString()),
                 new QStandardItem(
                     ValorMonetario(l.value(QStringLiteral("ESTOQUE"))).ParaTextoBr(3))});
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        // Logged without a message box, since this runs on row changes and would interrupt the
        // operator while browsing.
        GravaLog(QStringLiteral("Estoque das lojas: ") + QString::fromUtf8(e.what()));
    }
}

// Builds the text the cashier would have typed. With an empty entry, quantity 2,5 and code 15 it
// is "2,5*15"; with "pq" in the entry it is "pq15", without a quantity.
void TFrmConsProdBase::Entrega(const QString& codigo, bool comQuantidade) {
    if (FrmVendasCaixa) {
        QLineEdit* entrada = FrmVendasCaixa->ui.EdtCodBarra;
        const QString atual = entrada->text();
        const bool pq = atual.trimmed() == u"pq" || atual.trimmed() == u"PQ";
        QString texto = atual + codigo;
        if (!pq && comQuantidade)
            texto = TextoQuantidade(QuantidadeBusca) + u'*' + texto;
        entrada->setText(texto);
        // Enabled before the focus is set, because a disabled field cannot take it.
        entrada->setEnabled(true);
        entrada->setFocus();
        // As if the cashier had typed it and pressed Enter.
        FrmVendasCaixa->EdtCodBarraKeyDown(Qt::Key_Return);
    }
    accept();
}

void TFrmConsProdBase::DBGridKeyDown(int Key) {
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (!enter) {
        if (Key == Qt::Key_F3) {
            // A new search: what is typed next replaces the last one.
            ui.EdtConsulta->setFocus();
            ui.EdtConsulta->selectAll();
        }
        // For an arrow key the grid has not moved yet, as the event filter runs first; the stocks
        // of the new row come through currentRowChanged.
        CarregaLojas();
        return;
    }
    // With Tag set, the window just closes as accepted: the stock and code checks are skipped and
    // the cash window is not touched.
    if (Tag != 0) {
        accept();
        return;
    }
    const QSqlRecord* p = Atual();
    if (!p)
        return;
    // The exact stock counts here, not the rounded one used for the colour: a product with 0,4 is
    // drawn red but passes.
    if (!VendeEstoqueNegativo && !MultiLoja &&
        ValorMonetario(p->value(QString::fromLatin1(m_origem.Estoque))) <= Currency()) {
        MostraMensagem(QStringLiteral("Produto sem Estoque."), QStringLiteral("Sem estoque"), Erro);
        return;
    }
    if (SemCodigo(*p))
        return;
    // The quantity goes along only under AbreBuscaProdutoSempre, the setting under which FormShow
    // fills QuantidadeBusca.
    Entrega(Texto(*p, BuscarSempreCodBarras ? m_origem.Barra : m_origem.Codigo),
            AbreBuscaProdutoSempre);
}

// Returns true when the required code is missing, after telling the operator, so callers simply
// stop. BarraObrigatoria makes the barcode the required one, even if the product code is what will
// be handed over.
bool TFrmConsProdBase::SemCodigo(const QSqlRecord& p) {
    if (!Texto(p, m_origem.BarraObrigatoria ? m_origem.Barra : m_origem.Codigo).isEmpty())
        return false;
    MostraMensagem(m_origem.SemCodigo, QStringLiteral("Sem Código"), Erro);
    CarregaLojas();
    return true;
}

void TFrmConsProdBase::DBGridDblClick() {
    if (Tag != 0) {
        accept();
        return;
    }
    const QSqlRecord* p = Atual();
    if (!p)
        return;
    if (SemCodigo(*p))
        return;
    // Where a double click does not act like Enter, it hands over the barcode with no quantity,
    // whatever BuscarSempreCodBarras says.
    if (m_origem.DuploCliqueComoEnter)
        Entrega(Texto(*p, BuscarSempreCodBarras ? m_origem.Barra : m_origem.Codigo),
                AbreBuscaProdutoSempre);
    else
        Entrega(Texto(*p, m_origem.Barra), false);
}

// Searches from the top each time, so repeating a letter returns to the same row. Without a match
// the selection stays.
void TFrmConsProdBase::PulaParaLetra(QChar letra) {
    for (int l = 0; l < int(m_linhas.size()); ++l)
        if (Texto(m_linhas[size_t(l)], m_origem.Nome).startsWith(letra, Qt::CaseInsensitive)) {
            ui.DBGrid->selectRow(l);
            return;
        }
}

void TFrmConsProdBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // QDialog would answer Enter by pressing its default button.
    if (consulta::EhEnter(event))
        return; // Enter belongs to the search field and the grid
    QDialog::keyPressEvent(event);
}

bool TFrmConsProdBase::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress || (o != ui.EdtConsulta && o != ui.DBGrid))
        return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // The window sees these keys first.
    if (k->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (k->key() == Qt::Key_F2) {
        // F2 steps to the next mode and wraps from reference to code. The stock mode is left as it
        // is, and the key is consumed there too.
        const Modo m = ModoAtual();
        if (m != mEstoque)
            DefineModo(m == mReferencia ? mCodigo : Modo(m + 1));
        return true;
    }
    if (o == ui.EdtConsulta) {
        if (consulta::EhEnter(k)) {
            BtnBuscarClick();
            return true;
        }
        if (ModoAtual() == mCodigo && consulta::TeclaRecusadaNumerica(k))
            return true;
        return false;
    }
    // The grid.
    const QString t = k->text();
    // Ctrl combinations are left to the grid, and so are accented letters and digits, which fall
    // outside the two ranges.
    if (t.size() == 1 && !k->modifiers().testFlag(Qt::ControlModifier) &&
        ((t[0] >= u'A' && t[0] <= u'Z') || (t[0] >= u'a' && t[0] <= u'z'))) {
        PulaParaLetra(t[0]);
        return true;
    }
    DBGridKeyDown(k->key());
    // Enter and F3 are finished here. Other keys go on to the grid, which needs them to move the
    // current row.
    if (consulta::EhEnter(k) || k->key() == Qt::Key_F3)
        return true;
    return false;
}

// Both accept() and close() end here. The flag makes FormClose run once per showing, even if
// done() is called again.
void TFrmConsProdBase::done(int r) {
    if (!m_fechada) {
        m_fechada = true;
        FormClose();
    }
    QDialog::done(r);
}

void TFrmConsProdBase::FormClose() {
    try {
        TDM::GravaIni(ConfIni::Caminho(), QStringLiteral("VENDAS"), QStringLiteral("CONSULPRO"),
                      QString::number(int(ModoAtual())));
    } catch (const std::exception& e) {
        // A setting that cannot be written is logged and does not keep the window from closing.
        GravaLog(QStringLiteral("CONSULPRO: ") + QString::fromUtf8(e.what()));
    }
}

// ---- The terminal's products ------------------------------------------------------

namespace {

TOrigemProdutos OrigemLocal() {
    TOrigemProdutos o;
    o.Titulo = QStringLiteral("Consulta de Produtos");
    o.TituloEstoque = QStringLiteral(
        "Tabela de Produtos - NFC-e - EXIBINDO SOMENTE PRODUTOS COM ESTOQUE POSITIVO");
    // Must end without a WHERE, as BtnBuscarClick appends it. The inner join leaves out products
    // that have no ESTOQUE row.
    o.SqlBase = QStringLiteral(
        "SELECT P.COD_PRO, P.NOME_PRO, P.VALOR_PRO, P.PROMOCAO_PRO, P.PRECO_PRAZO_PRO, "
        "P.CODIGO_BARRA_PRO, P.CST_CF_EST, P.TIPO_PRODUCAO, P.REFERENCIA_PRO, P.LOCALIZACAO_PRO, "
        "P.COD_NCM, P.REF, 'T' AS IAT, E.ESTOQUE FROM PRODUTO P INNER JOIN ESTOQUE E ON "
        "E.COD_PRO = P.COD_PRO");
    o.Ativo = QStringLiteral("P.ATIVO_PRO = 'S'");
    // The Sql names go into conditions and carry the table alias, since COD_PRO exists in both
    // joined tables. The plain names further down are the result fields read from the records.
    o.SqlCodigo = QStringLiteral("P.COD_PRO");
    o.SqlNome = QStringLiteral("P.NOME_PRO");
    o.SqlBarra = QStringLiteral("P.CODIGO_BARRA_PRO");
    o.SqlReferencia = QStringLiteral("P.REFERENCIA_PRO");
    o.SqlEstoque = QStringLiteral("E.ESTOQUE");
    o.Codigo = "COD_PRO";
    o.Nome = "NOME_PRO";
    o.Barra = "CODIGO_BARRA_PRO";
    o.Estoque = "ESTOQUE";
    // The right join keeps stock rows whose store is not in LOJAS; their name is shown empty.
    // CarregaLojas relies on the fields NOME and ESTOQUE and on the parameter COD_PRO.
    o.SqlLojas = QStringLiteral("SELECT L.CODIGO, L.NOME, E.COD_PRO, E.ESTOQUE FROM LOJAS L RIGHT "
                                "JOIN LOJAS_ESTOQUE E ON L.CODIGO = E.COD_LOJA WHERE E.COD_PRO = "
                                ":COD_PRO");
    o.ModoEstoqueLigaFiltro = true;
    o.BarraObrigatoria = true;
    o.SemCodigo = QStringLiteral("Produto sem Código de Barras.");
    o.DuploCliqueComoEnter = false;
    // Each entry gives field, heading, decimals and whether it is hidden, in grid order. The field
    // must be one that SqlBase returns, because Preenche looks it up by name.
    o.Colunas = {{"COD_PRO", "CÓDIGO"},
                 {"CODIGO_BARRA_PRO", "CÓD. BARRA"},
                 {"COD_NCM", "NCM"},
                 {"NOME_PRO", "DESCRIÇÃO"},
                 {"REF", "REF."},
                 {"ESTOQUE", "ESTOQUE", 3},
                 {"VALOR_PRO", "PREÇO", 2},
                 {"PROMOCAO_PRO", "PV. PROMO", 2},
                 {"PRECO_PRAZO_PRO", "PRECO_PRAZO_PRO", 2, true},
                 {"CST_CF_EST", "CST", -1, true},
                 {"TIPO_PRODUCAO", "IPPT", -1, true},
                 {"IAT", "IAT", -1, true},
                 {"LOCALIZACAO_PRO", "LOCALIZAÇÃO", -1, true},
                 {"REFERENCIA_PRO", "REFERÊNCIA", -1, true}};
    // The function is stored, not its result, so the connection is fetched anew for each query.
    o.Banco = BancoLocal;
    return o;
}

} // namespace

TFrmConsProd::TFrmConsProd(QWidget* parent) : TFrmConsProdBase(OrigemLocal(), parent) {}
