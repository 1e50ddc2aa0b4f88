/*
 * Runs the table service screen: a map of tables on the left, and on the right the tab of the
 * chosen table with its items, advances and total. Leaving the table field finds or opens a tab,
 * the item fields add to it, and BuscaItens rereads everything after each change. CodContaAtual
 * and the text of EdtCodigo both name the tab on screen and have to agree. Keys pass through
 * eventFilter, which handles single controls first and then calls FormKeyDown. m_ativa is switched
 * off while another window is open, and m_campoSaida keeps field exits from running inside one
 * another.
 */
#include "UMesas.h"

#include "UAdiantamentosMesa.h"
#include "UAtualizaMesas.h"
#include "UConsMesasAbertas.h"
#include "UConsVend.h"
#include "UDM.h"
#include "UDialog.h"
#include "UGrupoTeclas.h"
#include "ULog.h"
#include "UMesasBanco.h"
#include "UModal.h"
#include "URelogio.h"
#include "UTransfMesa.h"
#include "UVendaAtual.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

using velk::Currency;

namespace {

// Tables, tabs, items and advances are read and written through this connection, while products
// and waiters come from Principal. A TTransacao has to be opened on the same connection as the
// statement it covers.
QSqlDatabase Servidor() {
    return DM->IBServer.Banco();
}

QSqlDatabase Principal() {
    return DM->IBDatabase.Banco();
}

// The system's Yes/No question box (question icon); true on Yes.
bool Pergunta(const QString& texto, const QString& titulo) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

// The map pictures: a table seen from above with four chairs, coloured by state.
QPixmap ImagemMesa(int indice) {
    static const QColor cores[4] = {QColor(0x2e, 0x9d, 0x4a), QColor(0xc6, 0x28, 0x28),
                                    QColor(0x80, 0x80, 0x80), QColor(0x1f, 0x5f, 0xbf)};
    QPixmap p(56, 46);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // 0 is green, 1 red, 2 grey and 3 blue. An index outside the range is clamped, so 7 is drawn
    // as 3 and -1 as 0.
    const QColor cor = cores[qBound(0, indice, 3)];
    g.setPen(Qt::NoPen);
    g.setBrush(cor.darker(130));
    for (const QRectF r :
         {QRectF(10, 1, 12, 7), QRectF(34, 1, 12, 7), QRectF(10, 38, 12, 7), QRectF(34, 38, 12, 7)})
        g.drawRoundedRect(r, 2, 2);
    g.setBrush(cor);
    g.setPen(QPen(cor.darker(160), 1.5));
    g.drawRoundedRect(QRectF(4, 9, 48, 28), 5, 5);
    if (indice == 3) { // joined: a link across the table
        g.setPen(QPen(Qt::white, 2.5));
        g.drawLine(QPointF(14, 23), QPointF(42, 23));
        g.drawEllipse(QPointF(14, 23), 3, 3);
        g.drawEllipse(QPointF(42, 23), 3, 3);
    }
    return p;
}

QString FormataQuant(Currency q) {
    return q.ParaTextoBr(3);
}

QString FormataValor(Currency v) {
    return v.ParaTextoBr(2);
}

Currency LeNumero(const QString& texto) {
    // Empty or unreadable text becomes zero, which lets BtnGravarClick refuse a bad quantity or
    // price with a plain zero test.
    return Currency::DeTextoBr(texto.trimmed()).value_or(Currency());
}

QLineEdit* Campo(QWidget* pai, const char* nome, bool maiusculas = false) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    if (maiusculas)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });
    return e;
}

} // namespace

// ---- Creation and layout -------------------------------------------------------

TFrmMesas::TFrmMesas(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmMesas"));
    setWindowTitle(QStringLiteral("Atendimento [Mesas]"));
    // The widgets must exist before FormCreate, which clears the map and hands it to the map
    // thread.
    MontaTela();
    FrmMesas = this;
    FormCreate();
}

TFrmMesas::~TFrmMesas() {
    // done() has already asked the thread to stop when the window was closed normally; the request
    // is repeated for a window destroyed without it. The wait lasts 500 ms at most.
    if (thAtualizaMesas) {
        thAtualizaMesas->requestInterruption();
        thAtualizaMesas->wait(500);
    }
    // Cleared only if the global still names this window, so that a newer instance keeps its
    // entry.
    if (FrmMesas == this)
        FrmMesas = nullptr;
    CodContaAtual = 0;
}

// Builds the whole window in code. The order of the steps counts: DBGrid1 must exist before
// PreencheGrade fills it, and the event filter loop near the end reaches just the widgets created
// before it, so a new control belongs above that loop.
void TFrmMesas::MontaTela() {
    auto* raiz = new QVBoxLayout(this);
    auto* corpo = new QHBoxLayout;
    raiz->addLayout(corpo, 1);

    // Left: the map.
    auto* esquerda = new QVBoxLayout;
    corpo->addLayout(esquerda, 3);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setMaximumHeight(90);
    esquerda->addWidget(imgLogo);
    MostraMesas = new QListWidget(this);
    MostraMesas->setObjectName(QStringLiteral("MostraMesas"));
    MostraMesas->setViewMode(QListView::IconMode);
    MostraMesas->setIconSize(QSize(56, 46));
    MostraMesas->setGridSize(QSize(80, 72));
    MostraMesas->setResizeMode(QListView::Adjust);
    MostraMesas->setMovement(QListView::Static);
    // Several tables can be marked at once, because splitting, deleting and separating work on the
    // whole selection.
    MostraMesas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MostraMesas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    esquerda->addWidget(MostraMesas, 1);

    // Right: the tab and its items.
    auto* direita = new QVBoxLayout;
    corpo->addLayout(direita, 4);
    auto* cab = new QGridLayout;
    direita->addLayout(cab);
    imgFlexa = new QLabel(QStringLiteral("➜"), this);
    imgFlexa->setObjectName(QStringLiteral("imgFlexa"));
    imgFlexa->setStyleSheet(QStringLiteral("color: #c62828; font-size: 18px;"));
    imgFlexa->hide();
    EdtMesa = Campo(this, "EdtMesa", true);
    EdtCodigo = Campo(this, "EdtCodigo");
    EdtCodigo->setReadOnly(true);
    edtNumMesa = Campo(this, "edtNumMesa");
    edtNumMesa->setReadOnly(true);
    LData = new QLabel(this);
    LData->setObjectName(QStringLiteral("LData"));
    LHora = new QLabel(this);
    LHora->setObjectName(QStringLiteral("LHora"));
    Caixa = new QLabel(this);
    Caixa->setObjectName(QStringLiteral("Caixa"));
    int linha = 0;
    cab->addWidget(new QLabel(QStringLiteral("Mesa"), this), linha, 0);
    cab->addWidget(EdtMesa, linha, 1);
    cab->addWidget(new QLabel(QStringLiteral("Caixa"), this), linha, 2);
    cab->addWidget(Caixa, linha, 3);
    ++linha;
    cab->addWidget(new QLabel(QStringLiteral("Conta"), this), linha, 0);
    cab->addWidget(EdtCodigo, linha, 1);
    cab->addWidget(new QLabel(QStringLiteral("Nº Mesa"), this), linha, 2);
    cab->addWidget(edtNumMesa, linha, 3);
    ++linha;
    cab->addWidget(new QLabel(QStringLiteral("Abertura"), this), linha, 0);
    cab->addWidget(LData, linha, 1);
    cab->addWidget(LHora, linha, 3);

    panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("panel2"));
    auto* itens = new QGridLayout(panel2);
    EdtCodGarcon = Campo(panel2, "EdtCodGarcon");
    EdtNomeGarcon = Campo(panel2, "EdtNomeGarcon");
    EdtNomeGarcon->setReadOnly(true);
    EdtNomeGarcon->setMaxLength(50);
    EdtCodPro = Campo(panel2, "EdtCodPro");
    EdtNomePro = Campo(panel2, "EdtNomePro");
    EdtNomePro->setReadOnly(true);
    EdtQuant = Campo(panel2, "EdtQuant");
    EdtValor = Campo(panel2, "EdtValor");
    EdtValor->setReadOnly(true);
    EdtTotalItem = Campo(panel2, "EdtTotalItem");
    EdtTotalItem->setReadOnly(true);
    edtObs = Campo(panel2, "edtObs", true);
    edtObs->setMaxLength(3024);
    BtnGravar = new QPushButton(QStringLiteral("&Gravar"), panel2);
    BtnGravar->setObjectName(QStringLiteral("BtnGravar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), panel2);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // Push buttons in a QDialog are auto-default, and Enter could then click one of them. Here
    // Enter has to walk through the fields, so this is turned off for both buttons.
    BtnGravar->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    itens->addWidget(new QLabel(QStringLiteral("Garçon"), panel2), 0, 0);
    itens->addWidget(EdtCodGarcon, 0, 1);
    itens->addWidget(EdtNomeGarcon, 0, 2, 1, 3);
    itens->addWidget(new QLabel(QStringLiteral("Produto"), panel2), 1, 0);
    itens->addWidget(EdtCodPro, 1, 1);
    itens->addWidget(EdtNomePro, 1, 2, 1, 3);
    itens->addWidget(new QLabel(QStringLiteral("Quant."), panel2), 2, 0);
    itens->addWidget(EdtQuant, 2, 1);
    itens->addWidget(new QLabel(QStringLiteral("Unitário"), panel2), 2, 2);
    itens->addWidget(EdtValor, 2, 3);
    itens->addWidget(EdtTotalItem, 2, 4);
    itens->addWidget(new QLabel(QStringLiteral("Obs."), panel2), 3, 0);
    itens->addWidget(edtObs, 3, 1, 1, 4);
    itens->addWidget(BtnGravar, 4, 3);
    itens->addWidget(BtnCancelar, 4, 4);
    direita->addWidget(panel2);

    DBGrid1 = new QTableWidget(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    PreencheGrade();
    direita->addWidget(DBGrid1, 1);

    auto* totais = new QHBoxLayout;
    EdtTotal = Campo(this, "EdtTotal");
    EdtTotal->setReadOnly(true);
    edtAdiantamento = Campo(this, "edtAdiantamento");
    edtAdiantamento->setReadOnly(true);
    totais->addWidget(new QLabel(QStringLiteral("Adiantamentos"), this));
    totais->addWidget(edtAdiantamento);
    totais->addWidget(new QLabel(QStringLiteral("Total"), this));
    totais->addWidget(EdtTotal);
    direita->addLayout(totais);

    // Bottom bar: each key above its caption.
    auto* barra = new QHBoxLayout;
    const std::pair<const char*, const char*> teclas[] = {{"F4", "Novo Atendimento"},
                                                          {"F5", "Conferência"},
                                                          {"F6", "Recebimento"},
                                                          {"F7", "Consulta Mesas"},
                                                          {"F8", "Transf. de Mesa"},
                                                          {"ESC", "Fechar"},
                                                          {"F1", "Ajuda"}};
    // These are captions only; the keys themselves are handled in FormKeyDown, so a changed key
    // must be changed in both places.
    for (const auto& [tecla, texto] : teclas) {
        auto* l = new QLabel(QStringLiteral("<b>%1</b><br>%2")
                                 .arg(QString::fromUtf8(tecla), QString::fromUtf8(texto)),
                             this);
        l->setAlignment(Qt::AlignCenter);
        barra->addWidget(l);
    }
    raiz->addLayout(barra);

    PanelAjuda = new QFrame(this);
    PanelAjuda->setObjectName(QStringLiteral("PanelAjuda"));
    PanelAjuda->setFrameShape(QFrame::Box);
    PanelAjuda->setAutoFillBackground(true);
    auto* ajuda = new QGridLayout(PanelAjuda);
    const std::pair<const char*, const char*> atalhos[] = {
        {"F9", "Adiciona Mesas"},
        {"CTRL + A", "Adiantamentos"},
        {"CTRL + B", "Desmembrar Mesas"},
        {"CTRL + D", "Deletar / Excluir Mesas"},
        {"CTRL + J", "Juntar Mesas"},
        {"CTRL + S", "Separar Mesas"},
        {"F3", "Fechamento parcial de Itens"},
        {"F1", "Fechar / Abrir Painel de Ajuda"}};
    int l = 0;
    for (const auto& [tecla, texto] : atalhos) {
        ajuda->addWidget(new QLabel(QString::fromUtf8(tecla), PanelAjuda), l, 0);
        ajuda->addWidget(new QLabel(QString::fromUtf8(texto), PanelAjuda), l++, 1);
    }
    // The help panel belongs to no layout. It keeps this fixed place and floats over the map, and
    // FormKeyDown raises it when it is shown.
    PanelAjuda->setGeometry(20, 20, 320, 260);
    PanelAjuda->hide();

    // Table, product and waiter fields take digits and "A" only.
    auto* so =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9Aa]*")), this);
    EdtMesa->setValidator(so);
    EdtCodPro->setValidator(so);
    EdtCodGarcon->setValidator(so);

    // This chain is also the path of the Enter key, because focusNextChild follows the tab order:
    // table, waiter, product, quantity, note, save button.
    setTabOrder(EdtMesa, EdtCodGarcon);
    setTabOrder(EdtCodGarcon, EdtCodPro);
    setTabOrder(EdtCodPro, EdtQuant);
    setTabOrder(EdtQuant, edtObs);
    setTabOrder(edtObs, BtnGravar);

    // A key press goes to the focused child before the dialog, so the filter is put on every
    // descendant. That way the window's keys work wherever the focus is, and the focus changes of
    // the fields can be seen.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    connect(BtnGravar, &QPushButton::clicked, this, [this] { BtnGravarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    connect(MostraMesas, &QListWidget::itemDoubleClicked, this, [this] { MostraMesasDblClick(); });
}

void TFrmMesas::FormCreate() {
    MostraMesas->clear();
    if (DM) {
        DM->ScaleForm(this, false);
        try {
            if (!DM->IBServer.Connected())
                DM->IBServer.Connect();
        } catch (const std::exception&) {
        }
    }
    // The thread is given the map and the m_ativa flag, which this window switches off while
    // another window is open over it and when it closes.
    thAtualizaMesas = new TAtualizaMesas(MostraMesas, m_ativa);
}

int TFrmMesas::ImagemItem(const QListWidgetItem* item) {
    // -1 stands for no item, so a comparison with a picture number fails without a separate null
    // test.
    return item ? item->data(PapelImagem).toInt() : -1;
}

void TFrmMesas::DefineImagem(QListWidgetItem* item, int imagem) {
    // The four icons are drawn once, at the first call, and shared by all items afterwards.
    // ImagemItem later reads back the number stored here, not the icon, so both have to be set
    // together.
    static const QIcon icones[4] = {QIcon(ImagemMesa(0)), QIcon(ImagemMesa(1)),
                                    QIcon(ImagemMesa(2)), QIcon(ImagemMesa(3))};
    item->setData(PapelImagem, imagem);
    item->setIcon(icones[qBound(0, imagem, 3)]);
}

bool TFrmMesas::MapaAtivo() const {
    return m_ativa->load();
}

int TFrmMesas::ExecutaDialogo(QDialog& dialogo) {
    // exchange returns the earlier state, which makes nested dialogs work. An outer call takes
    // true and stores false; an inner call then takes false and puts false back, so the map stays
    // off until the outer dialog ends. m_fechando keeps the flag off if the window was closed
    // meanwhile.
    const bool antes = m_ativa->exchange(false);
    const int r = velk::ExecModal(dialogo);
    m_ativa->store(antes && !m_fechando);
    return r;
}

void TFrmMesas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmMesas::FormShow() {
    if (DM && !DM->LogoRestaurante.isEmpty() && QFile::exists(DM->LogoRestaurante))
        imgLogo->setPixmap(QPixmap(DM->LogoRestaurante).scaledToHeight(90));
    PressF9 = false;
    ApertouEnterQuant = false;
    // The screen is emptied before m_ativa is switched on at the end, so the flag is not raised
    // over the state of an earlier showing.
    NovoAtendimento();
    // The till number is padded to three digits: 7 is shown as 007.
    Caixa->setText(QString::number(CodCaixa).rightJustified(3, u'0'));
    m_ativa->store(true);
}

void TFrmMesas::done(int r) {
    // Set before anything else, because hiding the window moves the focus. With m_fechando true,
    // the event filter skips the field exits that would otherwise query the database or open
    // messages during the close.
    m_fechando = true;
    m_ativa->store(false);
    if (thAtualizaMesas) {
        thAtualizaMesas->requestInterruption();
        thAtualizaMesas->wait(500);
    }
    QBuscaItens.clear();
    QDialog::done(r);
}

// ---- Service ------------------------------------------------------------------

void TFrmMesas::FechaPedido() {
    // NumeroPedido is above zero only after BtnGravarClick has numbered an order, so leaving a
    // table without a saved item writes nothing.
    if (NumeroPedido <= 0)
        return;
    try {
        TTransacao t(Servidor());
        // The update marks all items of the tab named in EdtCodigo. For this reason FechaPedido
        // has to run before that field is cleared or filled with another tab.
        ExecutaSql(Servidor(),
                   QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET PEDIDO_FECHADO = 1 "
                                  "WHERE CODIGO = :COD"),
                   {{"COD", EdtCodigo->text().toInt()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao fechar o pedido da mesa: ") + QString::fromUtf8(e.what()));
    }
    // Reset after a failure as well, so the next item saved starts an order with a new number.
    NumeroPedido = 0;
}

// Returns the screen to the state without a table. The running order is closed first, while
// EdtCodigo still names its tab; then the fields, the item list and the total are emptied and the
// item panel is locked until a tab is opened.
void TFrmMesas::NovoAtendimento() {
    FechaPedido();
    NumeroPedido = 0;
    EdtCodGarcon->setText(QStringLiteral("1"));
    EdtCodGarconExit();
    QBuscaItens.clear();
    TabelaPrecoVenda = 0;
    CodContaAtual = 0;
    LData->clear();
    LHora->clear();
    EdtTotal->clear();
    edtObs->clear();
    edtNumMesa->clear();
    EdtMesa->clear();
    iedtMesa = 0;
    EdtCodigo->clear();
    m_total = {};
    PreencheGrade();
    LimpaItens();
    HabilitaItens(false);
    EdtMesa->setFocus();
    // CodContaAtual is 0 by now, so this runs no query and just shows zero.
    BuscaAdiantamentos();
}

// Prepares the fields for the next item with waiter 1 and quantity 1. A waiter typed for one item
// is therefore not carried to the next; code that needs him for several items must read the field
// before calling this.
void TFrmMesas::LimpaItens() {
    EdtCodPro->clear();
    EdtNomePro->clear();
    EdtCodGarcon->clear();
    EdtNomeGarcon->clear();
    edtObs->clear();
    EdtCodGarcon->setText(QStringLiteral("1"));
    EdtCodGarconExit();
    // Putting 1 here lets the operator enter a product and save it without touching the quantity.
    EdtQuant->setText(FormataQuant(Currency::DeInteiro(1)));
    EdtValor->clear();
    EdtTotalItem->clear();
}

void TFrmMesas::HabilitaItens(bool sim) {
    panel2->setEnabled(sim);
}

int TFrmMesas::LocalizaContaCliente(const QString& texto) {
    try {
        return mesas::LocalizaContaCliente(Servidor(), texto, CodEmpresa);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao localizar a mesa: ") + QString::fromUtf8(e.what()));
        // A database error gives the same 0 as a table that does not exist, so callers have one
        // value to test.
        return 0;
    }
}

int TFrmMesas::VerificaStatusMesa(int codigo) {
    try {
        TTransacao t(Servidor());
        const int s = mesas::StatusMesa(Servidor(), codigo);
        t.Commit();
        return s;
    } catch (const std::exception&) {
        return 1;
    }
}

bool TFrmMesas::CriaMesa(const QString& codigo) {
    return mesas::CriaMesa(Servidor(), codigo, CodEmpresa);
}

// Turns the typed table into a tab on screen. It finds the table, loads its open tab if there is
// one, and otherwise asks whether to open a new one. It runs when the field is left and is also
// called directly by MostraMesasDblClick.
void TFrmMesas::EdtMesaExit() {
    // Focus moves made here must not run the table entry a second time.
    QWidget* antes = m_campoSaida;
    m_campoSaida = EdtMesa;
    // The earlier value is put back, not null. When SaiDoCampo made the call, the guard was
    // already set and stays set until SaiDoCampo clears it; after a double click it returns to
    // null.
    const auto restaura = qScopeGuard([&] { m_campoSaida = antes; });
    // The order of the previous table is closed here, while EdtCodigo still holds the number of
    // its tab.
    FechaPedido();
    imgFlexa->hide();
    // During the questions of CriaMesas the focus moves away from this field, and PressF9 keeps
    // that from being taken as a table entry.
    if (PressF9 || EdtMesa->text().trimmed().isEmpty())
        return;
    const int mesa = LocalizaContaCliente(EdtMesa->text());
    if (mesa == 0) {
        MostraMensagem(QStringLiteral("Mesa inexistente!"), QStringLiteral("Controle de Mesas"),
                       QStringLiteral("INFO"));
        return;
    }
    iedtMesa = mesa;
    bool aberta = false;
    try {
        TTransacao t(Servidor());
        // STATUS 0 selects an open tab. If a table had more than one, the lowest CODIGO would be
        // taken. The join also requires the table to belong to the current company.
        QSqlQuery q = ExecutaSql(
            Servidor(),
            QStringLiteral("SELECT FIRST 1 C.CODIGO, C.DATA_ABERTURA, C.HORA_ABERTURA, M.DESCRICAO "
                           "FROM CONTA_CLIENTE C JOIN MESAS_ADICIONAIS M ON M.COD = C.CONTA "
                           "AND M.COD_EMP = :EMP WHERE C.CONTA = :CONTA AND C.STATUS = 0 "
                           "ORDER BY C.CODIGO"),
            {{"EMP", CodEmpresa}, {"CONTA", mesa}});
        if (q.next()) {
            aberta = true;
            CodContaAtual = q.value(0).toInt();
            EdtCodigo->setText(QString::number(CodContaAtual));
            LData->setText(q.value(1).toDate().toString(QStringLiteral("dd/MM/yyyy")));
            LHora->setText(q.value(2).toTime().toString(QStringLiteral("HH:mm:ss")));
            edtNumMesa->setText(q.value(3).toString().trimmed());
        } else {
            // Without an open tab the global must not keep the number of the table shown before,
            // since the function keys test it for zero.
            CodContaAtual = 0;
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar a Mesa: ") + QString::fromUtf8(e.what()));
        CodContaAtual = 0;
        ShowMessage(QStringLiteral("Erro ao buscar a Mesa"));
        return;
    }
    if (aberta) {
        // BuscaItens reads the tab number from EdtCodigo and BuscaAdiantamentos takes it from
        // CodContaAtual; both were set above.
        BuscaItens();
        BuscaAdiantamentos();
        HabilitaItens(true);
        EdtCodGarcon->setFocus();
        return;
    }
    if (!Pergunta(QStringLiteral("Iniciar o Atendimento da Mesa?"), QStringLiteral("Atenção"))) {
        // Answering No empties the field, so that leaving it again does not repeat the question.
        EdtMesa->clear();
        iedtMesa = 0;
        EdtMesa->setFocus();
        return;
    }
    try {
        // The time is taken once, so the opening date and hour on screen are the ones handed to
        // AbreConta.
        const QDateTime agora = velk::Agora();
        CodContaAtual =
            mesas::AbreConta(Servidor(), mesa, agora.date(), agora.time(), CodCaixa, CodEmpresa);
        EdtCodigo->setText(QString::number(CodContaAtual));
        LData->setText(agora.date().toString(QStringLiteral("dd/MM/yyyy")));
        LHora->setText(agora.time().toString(QStringLiteral("HH:mm:ss")));
        // The number is shown in the form given by PreencheMesa, the same form that the delete and
        // separate statements compare with DESCRICAO.
        edtNumMesa->setText(mesas::PreencheMesa(EdtMesa->text()));
        HabilitaItens(true);
        EdtCodGarcon->setFocus();
        // Run for a new tab as well: it empties the grid and sets ProximaOrdem to 1, which the
        // first item needs.
        BuscaItens();
        BuscaAdiantamentos();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao Gravar o Registro da Mesa: ") +
                 QString::fromUtf8(e.what()));
        CodContaAtual = 0;
        ShowMessage(QStringLiteral("Erro ao Gravar o Registro da Mesa"));
        HabilitaItens(false);
    }
}

void TFrmMesas::EdtCodGarconExit() {
    try {
        TTransacao t(Principal());
        bool ok = false;
        const int cod = EdtCodGarcon->text().trimmed().toInt(&ok);
        // The validator of the field accepts the letter A, so text such as 1A can arrive here. It
        // is not a number, and no query is run for it.
        if (!ok)
            throw EBancoErro("código de garçon inválido");
        QSqlQuery q =
            ExecutaSql(Principal(),
                       QStringLiteral("SELECT COD_VEND, NOME_VEND, ATIVO_VEND FROM VENDEDOR "
                                      "WHERE COD_VEND = :COD"),
                       {{"COD", cod}});
        if (!q.next()) {
            // The transaction is ended before the message appears; otherwise it would stay open
            // for as long as the operator leaves the box on screen.
            q.finish();
            t.Commit();
            ShowMessage(QStringLiteral("Garçon não Cadastrado"));
            EdtCodGarcon->setFocus();
            return;
        }
        // Any value other than S, including null, counts as inactive.
        if (q.value(2).toString().trimmed() != u"S") {
            q.finish();
            t.Commit();
            EdtNomeGarcon->clear();
            ShowMessage(QStringLiteral("Garçon desativado"));
            EdtCodGarcon->setFocus();
            return;
        }
        EdtNomeGarcon->setText(q.value(1).toString().trimmed());
        q.finish();
        t.Commit();
    } catch (const std::exception&) {
        // a waiter lookup fails silently
    }
}

// Resolves the typed code in up to three steps: the lookup of the data module, the product code,
// and the barcode. Whichever step succeeds, EdtCodPro ends up holding the product code, because
// BtnGravarClick stores that text as COD_PRO.
void TFrmMesas::EdtCodProExit() {
    if (EdtCodPro->text().trimmed().isEmpty())
        return;
    imgFlexa->hide();
    const int porBarra = DM->BuscaCodigoProduto(EdtCodPro->text().trimmed());
    if (porBarra > 0)
        EdtCodPro->setText(QString::number(porBarra));
    struct Produto {
        bool achou = false;
        bool ativo = false;
        int cod = 0;
        QString nome;
        Currency valor;
        bool pesado = false;
    };
    // The value positions follow the column list in `campos` below: 0 code, 1 name, 2 price, 4
    // active, 5 weighed. A change in that list must be repeated here. The result is copied out, so
    // the transaction ends before any message is shown.
    const auto le = [](const QString& sql, const QVariant& chave) {
        Produto p;
        TTransacao t(Principal());
        QSqlQuery q = ExecutaSql(Principal(), sql, {{"CHAVE", chave}});
        if (q.next()) {
            p.achou = true;
            p.cod = q.value(0).toInt();
            p.nome = q.value(1).toString().trimmed();
            p.valor = ValorMonetario(q.value(2));
            p.ativo = q.value(4).toString().trimmed() == u"S";
            p.pesado = q.value(5).toString().trimmed() == u"S";
        }
        q.finish();
        t.Commit();
        return p;
    };
    const QString campos = QStringLiteral(
        "SELECT COD_PRO, NOME_PRO, VALOR_PRO, PROMOCAO_PRO, ATIVO_PRO, PRODUTO_PESADO_PRO "
        "FROM PRODUTO WHERE ");
    Produto p;
    try {
        bool numero = false;
        // Read as 64 bits because a barcode may not fit an int. 7891234567895 is above 2147483647,
        // so the search by product code is skipped and the text goes to the barcode search.
        const qlonglong n = EdtCodPro->text().trimmed().toLongLong(&numero);
        if (numero && n > 0 && n <= INT32_MAX)
            p = le(campos + QStringLiteral("COD_PRO = :CHAVE"), static_cast<int>(n));
        // An inactive product found by code does not end the search, since the same digits may be
        // the barcode of an active one.
        if (!p.achou || !p.ativo) {
            QString texto = EdtCodPro->text().trimmed();
            if (ColocaZeros)
                texto = texto.rightJustified(NumZeros, u'0');
            EdtCodPro->setText(texto);
            p = le(campos + QStringLiteral("CODIGO_BARRA_PRO = :CHAVE"), texto);
            if (p.achou)
                EdtCodPro->setText(QString::number(p.cod));
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar o produto da mesa: ") +
                 QString::fromUtf8(e.what()));
        // After a failed read the product counts as not found, and the fields are cleared below.
        p = {};
    }
    // A product that exists but is inactive gets the same message as an unknown one.
    if (!p.achou || !p.ativo) {
        EdtCodPro->clear();
        EdtNomePro->clear();
        EdtValor->clear();
        EdtQuant->clear();
        EdtTotalItem->clear();
        ShowMessage(QStringLiteral("Produto não Cadastrado"));
        EdtCodPro->setFocus();
        return;
    }
    EdtNomePro->setText(p.nome);
    EdtValor->setText(FormataValor(p.valor));
    // Other products keep the quantity already in the field; the rest of this method is for
    // weighed ones.
    if (!p.pesado)
        return;
    m_ativa->store(false);
    const std::optional<int> peso = AbreJanela(QStringLiteral("TfrmBalanca"));
    // The flag comes back only if this window is still open, since it may have been closed while
    // the scale window was up.
    m_ativa->store(!m_fechando && isVisible());
    const Currency Quant = Currency::DeEscalado(peso.value_or(0));
    // No result and a weight of zero or less are treated alike: the quantity goes back to 1 and
    // the operator is sent to the quantity field.
    if (!peso || Quant <= Currency()) {
        ShowMessage(QStringLiteral("Verifique a Balança"));
        EdtQuant->setText(FormataQuant(Currency::DeInteiro(1)));
        EdtQuant->setFocus();
        return;
    }
    EdtQuant->setText(FormataQuant(Quant));
    // Setting the text does not run the exit of the field, so the item total is computed by
    // calling it here.
    EdtQuantExit();
}

Currency TFrmMesas::Quantidade() const {
    // The field is the only place the quantity is kept, so each call reads what is on screen at
    // that moment.
    return LeNumero(EdtQuant->text());
}

Currency TFrmMesas::ValorUnitario() const {
    return LeNumero(EdtValor->text());
}

void TFrmMesas::EdtQuantExit() {
    const Currency q = Quantidade();
    // Zero passes here and is refused by BtnGravarClick, so the operator can walk through the
    // field without a message.
    if (q < Currency()) {
        ShowMessage(QStringLiteral("Quantidade menor que zero"));
        EdtQuant->setFocus();
        return;
    }
    EdtTotalItem->setText(
        FormataValor(q.Multiplica(ValorUnitario(), velk::Arredondamento::MeioAcima)));
}

// Saves the fields as one item of the tab. A zero quantity or price is refused before the database
// is touched, and each refusal sends the focus to the field to correct.
void TFrmMesas::BtnGravarClick() {
    if (Quantidade().EhZero()) {
        ShowMessage(QStringLiteral("Digite a Quantidade"));
        EdtQuant->setFocus();
        return;
    }
    if (ValorUnitario().EhZero()) {
        ShowMessage(QStringLiteral("Produto sem Valor Unitário"));
        EdtCodPro->setFocus();
        return;
    }
    try {
        TTransacao t(Servidor());
        // The first item saved since the last FechaPedido starts an order; the items after it
        // reuse its number and its time until the order is closed.
        if (NumeroPedido <= 0) {
            const QDate hoje = velk::Hoje();
            // Numbers begin again each day. If the highest one today is 41, this gives 42; on a
            // day without orders COALESCE turns the null into 0 and the result is 1.
            QSqlQuery q = ExecutaSql(
                Servidor(),
                QStringLiteral("SELECT COALESCE(MAX(PEDIDO_NUMERO), 0) + 1 FROM "
                               "ITENS_CONTA_CLIENTE WHERE PEDIDO_DATA_HORA BETWEEN :INI AND :FIM"),
                {{"INI", QDateTime(hoje, QTime(0, 0, 0))},
                 {"FIM", QDateTime(hoje, QTime(23, 59, 59))}});
            NumeroPedido = q.next() ? q.value(0).toInt() : 1;
            q.finish();
            // Taken together with the number, so all items of one order carry the same date and
            // time, however long the operator takes between them.
            DataHora_Pedido = velk::Agora();
        }
        // ProximaOrdem was set by the last BuscaItens. Quantity and price are sent as text with
        // three and two decimals, which keeps binary floating point out of the values.
        ExecutaSql(Servidor(),
                   QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, "
                                  "COD_VEND, QUANT, VALOR, COD_EMP, CANCELADO, PEDIDO_NUMERO, "
                                  "PEDIDO_DATA_HORA, OBSERVACAO) VALUES (:CODIGO, :ORDEM, :PRO, "
                                  ":VEND, :QUANT, :VALOR, :EMP, 0, :PED, :PEDDH, :OBS)"),
                   {{"CODIGO", EdtCodigo->text().toInt()},
                    {"ORDEM", ProximaOrdem},
                    {"PRO", EdtCodPro->text().toInt()},
                    {"VEND", EdtCodGarcon->text().toInt()},
                    {"QUANT", Quantidade().ParaTextoXml(3)},
                    {"VALOR", ValorUnitario().ParaTextoXml(2)},
                    {"EMP", CodEmpresa},
                    {"PED", NumeroPedido},
                    {"PEDDH", DataHora_Pedido},
                    {"OBS", edtObs->text()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao Gravar o Item: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao Gravar o Item"));
    }
    LimpaItens();
    // The new item must be read back before another is saved, because this also moves ProximaOrdem
    // forward.
    BuscaItens();
    BuscaAdiantamentos();
    EdtCodPro->setFocus();
}

void TFrmMesas::BtnCancelarClick() {
    // The grid is filled from QBuscaItens, and its row number is used as the index in that list.
    // Sorting the grid by itself would make this cancel a different item.
    const int linha = DBGrid1->currentRow();
    if (linha < 0 || linha >= QBuscaItens.size())
        return;
    if (Pergunta(QStringLiteral("Confirma o Cancelamento do Item?"), QStringLiteral("Atenção"))) {
        try {
            TTransacao t(Servidor());
            // The row stays in the table and is only marked. CODIGO alone would match the whole
            // tab, so ORDEM is needed to pick the item.
            ExecutaSql(Servidor(),
                       QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET CANCELADO = 1 "
                                      "WHERE CODIGO = :COD AND ORDEM = :ORDEM"),
                       {{"COD", EdtCodigo->text().toInt()}, {"ORDEM", QBuscaItens[linha].ORDEM}});
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao Cancelar o Item: ") + QString::fromUtf8(e.what()));
            ShowMessage(QStringLiteral("Erro ao Cancelar o Item"));
        }
    }
    // Also reached after a No, so the fields are cleared and the list is refreshed in both cases.
    LimpaItens();
    BuscaItens();
    BuscaAdiantamentos();
    EdtMesa->setFocus();
}

// The one refresh of the tab: it reads the items and derives from them the total, the next ORDEM
// and the grid, then stores the total on the tab. Any method that changes items calls it
// afterwards.
void TFrmMesas::BuscaItens() {
    try {
        TTransacao t(Servidor());
        QBuscaItens = mesas::ItensConta(Servidor(), EdtCodigo->text().toInt());
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler os itens da mesa: ") + QString::fromUtf8(e.what()));
        QBuscaItens.clear();
    }
    m_total = mesas::TotalItens(QBuscaItens);
    // The last item decides: after an ORDEM of 7 the next is 8, and an empty tab starts at 1. This
    // relies on ItensConta returning the items in ascending ORDEM.
    ProximaOrdem = QBuscaItens.isEmpty() ? 1 : QBuscaItens.last().ORDEM + 1;
    EdtTotal->setText(QStringLiteral("R$ ") + FormataValor(m_total));
    PreencheGrade();
    try {
        // The total is written in a transaction of its own, after the grid is filled, so a failure
        // here leaves the items on screen and is reported separately.
        TTransacao t(Servidor());
        ExecutaSql(Servidor(),
                   QStringLiteral("UPDATE CONTA_CLIENTE SET TOTAL = :TOTAL WHERE CODIGO = :COD"),
                   {{"TOTAL", m_total.ParaTextoXml(2)}, {"COD", CodContaAtual}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar o total da mesa: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao gravar o total da mesa"));
    }
}

void TFrmMesas::PreencheGrade() {
    using mesas::CampoItem;
    // The columns appear in the order of this list. The first call comes from MontaTela with no
    // items, so the grid has its columns before a table is chosen.
    mesas::PreencheGrade(DBGrid1, QBuscaItens,
                         {CampoItem::PRODUTO, CampoItem::QUANT, CampoItem::UNITARIO,
                          CampoItem::TOTAL, CampoItem::ITEM, CampoItem::COD, CampoItem::GARCON});
}

// Shows the sum of the advances paid on the tab. The sum is not taken off the total, which stays
// the plain sum of the items in its own field.
void TFrmMesas::BuscaAdiantamentos() {
    m_adiantamentos = {};
    if (CodContaAtual != 0) {
        try {
            TTransacao t(Servidor());
            // SUM over no rows is null; COALESCE makes it 0 for a tab without advances.
            QSqlQuery q = ExecutaSql(Servidor(),
                                     QStringLiteral("SELECT COALESCE(SUM(VALOR), 0) FROM "
                                                    "ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :C"),
                                     {{"C", CodContaAtual}});
            if (q.next())
                m_adiantamentos = ValorMonetario(q.value(0));
            q.finish();
            t.Commit();
        } catch (const std::exception&) {
            m_adiantamentos = {};
        }
    }
    edtAdiantamento->setText(FormataValor(m_adiantamentos));
}

// ---- Quick keys -----------------------------------------------------------------

void TFrmMesas::TeclaRapida(int Key) {
    // Small letters are brought to capitals by their code: b is 98 and becomes 66, which is B.
    // Other codes pass unchanged.
    const int codigo = Key >= 97 && Key <= 122 ? Key - 32 : Key;
    // Without a group for this letter nothing opens.
    if (!DM->VerificaTecla(QChar(codigo)))
        return;
    TfrmGrupoTeclas dlg(this);
    dlg.Tecla = QChar(codigo);
    if (ExecutaDialogo(dlg) != QDialog::Accepted)
        return;
    // Every product chosen in one dialog carries the waiter shown when it
    // closed, not the default the field falls back to after each insert.
    const int garcon = EdtCodGarcon->text().toInt();
    // Each product has its own transaction. If one fails, it is named in a message and the others
    // are still saved.
    for (const TProdutos& p : dlg.Produtos) {
        try {
            TTransacao t(Servidor());
            ExecutaSql(Servidor(),
                       QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, "
                                      "COD_VEND, QUANT, VALOR, COD_EMP, CANCELADO) VALUES "
                                      "(:CODIGO, :ORDEM, :PRO, :VEND, :QUANT, :VALOR, :EMP, 0)"),
                       {{"CODIGO", EdtCodigo->text().toInt()},
                        {"ORDEM", ProximaOrdem},
                        {"PRO", p.CodigoProduto},
                        {"VEND", garcon},
                        {"QUANT", p.Quantidade.ParaTextoXml(3)},
                        {"VALOR", p.Valor.ParaTextoXml(2)},
                        {"EMP", CodEmpresa}});
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao Gravar o produto: ") + QString::fromUtf8(e.what()));
            ShowMessage(QStringLiteral("Erro ao Gravar o produto ") +
                        QString::number(p.CodigoProduto));
        }
        LimpaItens();
        // Inside the loop on purpose: ProximaOrdem changes only here, and without this the second
        // product would be inserted with the same ORDEM as the first.
        BuscaItens();
        BuscaAdiantamentos();
    }
    EdtMesa->clear();
    EdtMesa->setFocus();
}

// ---- Billing hand-overs ------------------------------------------------------------

void TFrmMesas::AbreTelaItens() {
    if (CodContaAtual == 0)
        return;
    // The other window is opened by name, so there is no QDialog to give to ExecutaDialogo and the
    // map flag is handled here. It is raised again only if this window is still open, because the
    // other one may have led to its closing.
    m_ativa->store(false);
    AbreJanela(QStringLiteral("SelecaoItensMesa"), 0);
    m_ativa->store(!m_fechando && isVisible());
}

void TFrmMesas::BtnConferenciaClick() {
    // All three billing windows need a tab, so without one the key does nothing.
    if (CodContaAtual == 0)
        return;
    m_ativa->store(false);
    AbreJanela(QStringLiteral("ConferenciaMesa"), 0);
    m_ativa->store(!m_fechando && isVisible());
}

void TFrmMesas::BtnRecebimentoClick() {
    if (CodContaAtual == 0)
        return;
    m_ativa->store(false);
    AbreJanela(QStringLiteral("RecebimentoMesa"), 0);
    m_ativa->store(!m_fechando && isVisible());
}

// ---- Table management ----------------------------------------------------------------

void TFrmMesas::CriaMesas() {
    PressF9 = true;
    // Returns false on a cancel. The two questions are joined by && below, so giving up the first
    // one means the second is not asked.
    const auto pergunta = [this](const QString& texto, QString& resposta) {
        QInputDialog d(this);
        d.setWindowTitle(QStringLiteral("Criar Mesas"));
        d.setLabelText(texto);
        if (ExecutaDialogo(d) != QDialog::Accepted)
            return false;
        resposta = d.textValue().trimmed();
        return true;
    };
    QString ini, fim;
    if (pergunta(QStringLiteral("Digite o número da mesa inicial"), ini) &&
        pergunta(QStringLiteral("Digite o número da mesa final"), fim)) {
        bool ok1 = false, ok2 = false;
        const int a = ini.toInt(&ok1);
        const int b = fim.toInt(&ok2);
        // Both ends are included: 5 and 8 create tables 5, 6, 7 and 8. Text that is not a whole
        // number, or a final number below the initial one, creates none.
        if (ok1 && ok2 && b >= a)
            for (int i = a; i <= b; ++i)
                CriaMesa(QString::number(i));
    }
    // Released at the end, since EdtMesaExit ignores the table field for as long as this is true.
    PressF9 = false;
}

void TFrmMesas::DesmembraMesas() {
    for (QListWidgetItem* item : MostraMesas->selectedItems()) {
        // The map gives the text of a table, while CodigoSubMesa works from its code, so the code
        // is looked up first. A table no longer found is passed over.
        const int c = LocalizaContaCliente(item->text());
        if (c == 0)
            continue;
        const QString novo = mesas::CodigoSubMesa(c);
        // An empty result means there is no code for a further table, and nothing is created.
        if (!novo.isEmpty())
            CriaMesa(novo);
    }
}

void TFrmMesas::ExcluiMesas() {
    // Tables are not deleted while a tab is on screen; F4 clears the screen first.
    if (CodContaAtual != 0)
        return;
    if (!MostraMensagem(QStringLiteral("Deseja Excluir as mesas Selecionadas?"),
                        QStringLiteral("Exclusão de mesas"), QStringLiteral("PERGUNTA")))
        return;
    try {
        for (QListWidgetItem* item : MostraMesas->selectedItems()) {
            const int c = LocalizaContaCliente(item->text());
            if (c <= 0)
                continue;
            const int s = VerificaStatusMesa(c);
            // Deletion is limited to tables whose status is 1 or 2; the others in the selection
            // are skipped without a message.
            if (s != 1 && s != 2)
                continue;
            // One transaction for each table: if a later one fails, the loop ends but the earlier
            // deletions stand.
            TTransacao t(Servidor());
            ExecutaSql(Servidor(),
                       QStringLiteral("DELETE FROM MESAS_ADICIONAIS WHERE COD_EMP = :EMP AND "
                                      "DESCRICAO = :DESC"),
                       {{"EMP", CodEmpresa}, {"DESC", mesas::PreencheMesa(item->text())}});
            t.Commit();
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao excluir mesas: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmMesas::SeparaMesas() {
    // As with deletion, this waits until no tab is on screen.
    if (CodContaAtual != 0)
        return;
    if (!MostraMensagem(QStringLiteral("Deseja Separar mesas Selecionadas?"),
                        QStringLiteral("Separação de mesas"), QStringLiteral("PERGUNTA")))
        return;
    try {
        for (QListWidgetItem* item : MostraMesas->selectedItems()) {
            TTransacao t(Servidor());
            // A null JUNTA removes the table's link to others. Each selected table is released on
            // its own, so a table of the same group that is not selected keeps its link.
            ExecutaSql(Servidor(),
                       QStringLiteral("UPDATE MESAS_ADICIONAIS SET JUNTA = NULL WHERE COD_EMP = "
                                      ":EMP AND DESCRICAO = :DESC"),
                       {{"EMP", CodEmpresa}, {"DESC", mesas::PreencheMesa(item->text())}});
            t.Commit();
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao separar mesas: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmMesas::MostraMesasDblClick() {
    QListWidgetItem* item = MostraMesas->currentItem();
    // Tables drawn with picture 2 do not react to a double click.
    if (!item || ImagemItem(item) == 2)
        return;
    EdtMesa->setText(item->text());
    EdtMesa->setFocus();
    // Called directly because the focus has just entered the field. Waiting for it to leave would
    // need another key from the operator.
    EdtMesaExit();
}

// ---- Keys -----------------------------------------------------------------------

void TFrmMesas::ConsultaGarcon() {
    TFrmConsVend cons(this);
    cons.Tag = 2;
    // The choice comes back through this callback, which fills code and name together, so no
    // second lookup is needed to show the name. It refers to this window, and `cons` is gone
    // before the method returns.
    cons.AoSelecionar = [this](int codigo, const QString& nome) {
        EdtCodGarcon->setText(QString::number(codigo));
        EdtNomeGarcon->setText(nome);
        EdtCodPro->setFocus();
    };
    ExecutaDialogo(cons);
}

void TFrmMesas::ConsultaProduto() {
    m_ativa->store(false);
    AbreJanela(QStringLiteral("TFrmConsProd"), 5);
    m_ativa->store(!m_fechando && isVisible());
}

void TFrmMesas::MostraSeta(QWidget* campo) {
    if (!campo) {
        imgFlexa->hide();
        return;
    }
    // Some fields sit on panel2 and have positions relative to it, so the place is converted to
    // window coordinates. A field at x 120 puts the arrow at x 94.
    const QPoint p = campo->mapTo(this, QPoint(0, 0));
    imgFlexa->move(p.x() - 26, p.y());
    // The arrow is in no layout and could be covered by the panel, so it is brought to the front
    // each time.
    imgFlexa->raise();
    imgFlexa->show();
}

void TFrmMesas::keyPressEvent(QKeyEvent* event) {
    // The accepted state of the event tells whether the key was used; what is left goes to
    // QDialog.
    FormKeyDown(event);
    if (!event->isAccepted())
        QDialog::keyPressEvent(event);
}

// Handles the keys of the whole window. The event is accepted at the start and ignored at the very
// end, so each branch that returns counts as having used the key. Both keyPressEvent and
// eventFilter read that state.
void TFrmMesas::FormKeyDown(QKeyEvent* Key) {
    // Shift and the keypad flag are masked out. The Enter of the numeric keypad arrives with the
    // keypad flag and would otherwise not count as a key without modifiers.
    const auto mods = Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    Key->accept();
    if (mods == Qt::ControlModifier) {
        switch (Key->key()) {
        case Qt::Key_A:
            if (CodContaAtual != 0) {
                TfrmAdiantamentosMesa ad(this);
                ad.CodigoDaMesa = CodContaAtual;
                ExecutaDialogo(ad);
                // Read again because advances may have been changed in the dialog.
                BuscaAdiantamentos();
            }
            return;
        case Qt::Key_B:
            DesmembraMesas();
            return;
        case Qt::Key_V:
            m_ativa->store(false);
            AbreJanela(QStringLiteral("TFrmVendasCaixa"), 0);
            m_ativa->store(!m_fechando && isVisible());
            return;
        default:
            break;
        }
    }
    if (mods == Qt::AltModifier && Key->key() == Qt::Key_C) {
        if (CodContaAtual != 0)
            AbreJanela(QStringLiteral("ComissaoMesa"), 1);
        // Used up even without a tab, so that Alt+C does not go on to the button that shares the
        // letter.
        return;
    }
    if (mods == Qt::NoModifier) {
        switch (Key->key()) {
        case Qt::Key_Escape:
            // The first Esc closes the help panel if it is open; the next one closes the window.
            if (PanelAjuda->isVisible())
                PanelAjuda->hide();
            else
                reject();
            return;
        case Qt::Key_F1:
            PanelAjuda->setVisible(!PanelAjuda->isVisible());
            PanelAjuda->raise();
            return;
        case Qt::Key_F3:
            AbreTelaItens();
            return;
        case Qt::Key_F4:
            NovoAtendimento();
            return;
        case Qt::Key_F5:
            BtnConferenciaClick();
            return;
        case Qt::Key_F6:
            BtnRecebimentoClick();
            return;
        case Qt::Key_F7: {
            TFrmConsMesasAbertas cons(this);
            ExecutaDialogo(cons);
            EdtMesa->setFocus();
            return;
        }
        case Qt::Key_F8: {
            TFrmTransfMesa transf(this);
            ExecutaDialogo(transf);
            return;
        }
        case Qt::Key_F9:
            CriaMesas();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (ApertouEnterQuant) {
                ApertouEnterQuant = false;
                return;
            }
            // Reached from controls other than the main entry fields, whose Enter is handled in
            // eventFilter together with their exits.
            focusNextChild();
            return;
        default:
            break;
        }
    }
    // No branch used the key, so it is released for the focused control or for QDialog.
    Key->ignore();
}

// Sees the events of all child widgets before they do. Key presses are tried against single
// controls, then against Enter in the entry fields, then against the window's keys. Focus events
// move the arrow and run the exit of the field that was left.
bool TFrmMesas::eventFilter(QObject* objeto, QEvent* evento) {
    // Alt+C is the window's service-charge key, but the "&Cancelar" caption
    // makes it the button's mnemonic too: claim the key before the shortcut
    // map does, so it arrives as a key press instead of cancelling an item.
    if (evento->type() == QEvent::ShortcutOverride && objeto->isWidgetType() &&
        static_cast<QWidget*>(objeto)->window() == this) {
        auto* k = static_cast<QKeyEvent*>(evento);
        const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (mods == Qt::AltModifier && k->key() == Qt::Key_C) {
            k->accept();
            return true;
        }
    }
    if (evento->type() == QEvent::KeyPress && objeto->isWidgetType() &&
        static_cast<QWidget*>(objeto)->window() == this) {
        auto* k = static_cast<QKeyEvent*>(evento);
        const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Keys of single controls first.
        if (objeto == MostraMesas && mods == Qt::ControlModifier) {
            if (k->key() == Qt::Key_D) {
                ExcluiMesas();
                return true;
            }
            if (k->key() == Qt::Key_S) {
                SeparaMesas();
                return true;
            }
            if (k->key() == Qt::Key_J)
                return true;
        }
        if (mods == Qt::NoModifier) {
            if (objeto == EdtCodPro && k->key() == Qt::Key_F2) {
                ConsultaProduto();
                return true;
            }
            if (objeto == EdtCodGarcon && k->key() == Qt::Key_F2) {
                ConsultaGarcon();
                return true;
            }
            if (objeto == EdtCodPro && !k->text().isEmpty()) {
                const int c = k->text().at(0).unicode();
                // In the product field a letter with a quick-key group opens that group instead of
                // being typed, provided a tab is open. A letter without a group goes on to the
                // field, whose validator accepts only A.
                if (((c >= 65 && c <= 90) || (c >= 97 && c <= 122)) && CodContaAtual != 0 &&
                    DM->VerificaTecla(QChar(c >= 97 ? c - 32 : c))) {
                    TeclaRapida(c);
                    return true;
                }
            }
            if (objeto == edtObs && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                // The note is the last field of an item, so Enter there saves it without a stop at
                // the button.
                BtnGravarClick();
                ApertouEnterQuant = false;
                return true;
            }
            if (objeto == DBGrid1 && k->key() == Qt::Key_Delete) {
                BtnCancelarClick();
                return true;
            }
        }
        // Enter leaves the field: its exit runs here, and the focus moves on
        // unless the exit kept it (or sent it elsewhere).
        if (mods == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (objeto == EdtMesa || objeto == EdtCodGarcon || objeto == EdtCodPro ||
             objeto == EdtQuant)) {
            auto* campo = static_cast<QWidget*>(objeto);
            SaiDoCampo(campo);
            // If the exit has moved the focus elsewhere, that choice stands and no further step is
            // made.
            if (focusWidget() == campo) {
                // Moving on makes the field lose the focus, which would run its exit a second
                // time. With the guard set, the focus-out branch below lets the event pass.
                m_campoSaida = campo;
                focusNextChild();
                m_campoSaida = nullptr;
            }
            return true;
        }
        // Then the window's own keys.
        FormKeyDown(k);
        // An unused key returns false and continues to the control, which is how ordinary typing
        // still works.
        return k->isAccepted();
    }
    if (evento->type() == QEvent::FocusIn) {
        if (objeto == EdtMesa || objeto == EdtCodGarcon || objeto == EdtCodPro ||
            objeto == EdtQuant || objeto == edtObs)
            MostraSeta(static_cast<QWidget*>(objeto));
    } else if (evento->type() == QEvent::FocusOut) {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        // Switching to another window or opening a popup does not count as leaving the field; a
        // message box would otherwise start its exit. The same holds while an exit is already
        // running and while the window closes.
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason ||
            m_campoSaida || m_fechando)
            return QDialog::eventFilter(objeto, evento);
        SaiDoCampo(static_cast<QWidget*>(objeto));
    }
    return QDialog::eventFilter(objeto, evento);
}

// Runs the exit of the field that was left; other controls have none. The guard at the top stops
// nesting: EdtMesaExit moves the focus to the waiter field, the focus-out that follows is met with
// m_campoSaida set, and the table entry is not run twice.
void TFrmMesas::SaiDoCampo(QWidget* campo) {
    if (m_campoSaida)
        return;
    m_campoSaida = campo;
    if (campo == EdtMesa)
        EdtMesaExit();
    else if (campo == EdtCodGarcon)
        EdtCodGarconExit();
    else if (campo == EdtCodPro)
        EdtCodProExit();
    else if (campo == EdtQuant)
        EdtQuantExit();
    m_campoSaida = nullptr;
}

void RegistraJanelasMesas() {
    RegistraJanela(QStringLiteral("TFrmMesas"), [](int) {
        // The window lives for one modal run. Its destructor then stops the map thread, clears
        // FrmMesas and sets CodContaAtual to 0, so each opening starts without a tab.
        TFrmMesas janela;
        janela.setWindowState(Qt::WindowMaximized);
        return velk::ExecModal(janela);
    });
}
