/*
 * Checks a folder of NFC-e files against the sales of one terminal's database and shows the
 * outcome in two grids. Loading reads the listed folder as a whole, gives each receipt of the shop
 * a row in grid 1 and keeps its money in a map keyed by that row number. Comparing reloads the
 * folder, looks up each row's number in the terminal, marks cancellations, recomputes the totals
 * and only then builds grid 2 from the sales ledger, pairing sales with rows by number. Row
 * numbers link the maps, the cancelled sets and the grid, so they are cleared and refilled
 * together. The CSV export reads grid 1 as it stands.
 */
#include "UPrincipal.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UCp1252.h"
#include "UDM.h"
#include "UDMBrindor.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UIniFile.h"
#include "ULog.h"
#include "UModal.h"
#include "UPastaNFCe.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UStatusBrindor.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <functional>

namespace brindor {

namespace {

using velk::Currency;

const QString Titulo = QStringLiteral("Brindor VELK NFC-e");
const QString SecaoNFE = QStringLiteral("NFE");

// Grid 1: one row per XML file.
enum ColunaXML {
    XData,
    XNFCe,
    XTotProduto,
    XDesconto,
    XVrXML,
    XChave,
    XConf,
    XVrBD,
    XVrDif,
    X5102,
    XVr5102,
    X5405,
    XVr5405,
    XSituacao,
    XColunas
};
// One title per ColunaXML value, in the same order, because ReiniciaGrid writes them by position.
// A column added to the enum needs its title and its width added at the same place.
const QStringList CabecalhoXML = {
    QStringLiteral("Data Aut."),  QStringLiteral("  NFCe"),   QStringLiteral("Tot Produto"),
    QStringLiteral("  Desconto"), QStringLiteral("  Vr XML"), QStringLiteral("Chave"),
    QStringLiteral("Conf."),      QStringLiteral("Vr BD"),    QStringLiteral("Vr Dif"),
    QStringLiteral("     5102"),  QStringLiteral("vr 5102"),  QStringLiteral("5405"),
    QStringLiteral("vr 5405"),    QStringLiteral("Situação")};
// Minimum widths in pixels, indexed by ColunaXML. AjustaColunas widens a column beyond its entry
// but never goes below it.
const int LargurasXML[XColunas] = {72, 70, 73, 65, 59, 277, 40, 50, 51, 52, 58, 54, 64, 64};
// A receipt whose cancellation the folder or the terminal's database holds.
const QString Cancelada = QStringLiteral("Cancelada");
// Minimum width in pixels shared by all the columns of grid 2.
const int LarguraLivro = 52;

// Grid 2: one row per sale; 0-7 the database, 9-15 the matching file.
enum ColunaLivro {
    // The order matters beyond the titles: StringGrid2DrawCell colours LNFCe to LTotProduto as the
    // database side and LXNFCe to LXTotProduto as the file side, by range. A column inserted
    // inside a range takes its colour.
    LNFCe,
    L5102,
    LVr5102,
    L5405,
    LVr5405,
    LDesc,
    LRatDesc,
    LTotProduto,
    LVazia,
    LXNFCe,
    LX5102,
    LXVr5102,
    LX5405,
    LXVr5405,
    LXDesc,
    LXTotProduto,
    LDifDesc,
    LDIF,
    LColunas
};
// One title per ColunaLivro value, in enum order. The two blank titles stand over LVazia, the gap
// between the sides, and LDifDesc.
const QStringList CabecalhoLivro = {QStringLiteral("NFCe BD"),
                                    QStringLiteral("5102"),
                                    QStringLiteral("Vr 5102"),
                                    QStringLiteral("5405"),
                                    QStringLiteral("Vr 5405"),
                                    QStringLiteral("Desc"),
                                    QStringLiteral("Rat. Desc"),
                                    QStringLiteral("Tot Produto"),
                                    QString(),
                                    QStringLiteral("NFCe XML"),
                                    QStringLiteral("5102"),
                                    QStringLiteral("Vr 5102"),
                                    QStringLiteral("5405"),
                                    QStringLiteral("vr 5405"),
                                    QStringLiteral("Desc"),
                                    QStringLiteral("Tot Produto"),
                                    QString(),
                                    QStringLiteral("DIF")};

// "####0.00" and "#,##0.00" with the Brazilian separators.
QString Valor(Currency v) {
    // No thousands groups, as in "1234,50". Button3Click compares two texts made this way, so both
    // sides must come from this function.
    return v.ParaTextoBr(2, false);
}
QString ValorMilhar(Currency v) {
    return v.ParaTextoBr(2, true);
}
// A money text of the grids, thousands groups allowed; blank is zero.
std::optional<Currency> LeValor(const QString& texto) {
    // Blank gives zero, while text that is not money gives no value, so callers can tell an empty
    // cell from an unreadable one.
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return Currency();
    return Currency::DeTextoBr(t);
}
// Two cells of grid 2 hold the same money when both read as money and are
// equal to the cent; otherwise their texts must match.
bool Iguais(const QString& a, const QString& b) {
    // A blank cell equals "0,00", and "1.234,50" equals "1234,50", since the amounts are compared
    // and not the way they are written. The text comparison is reached only when at least one side
    // is not money.
    const auto va = LeValor(a), vb = LeValor(b);
    if (va && vb)
        return va->Arredonda(2, velk::Arredondamento::MeioAcima) ==
               vb->Arredonda(2, velk::Arredondamento::MeioAcima);
    return a.trimmed() == b.trimmed();
}

// Takes column before row, the reverse of QTableWidget::item. A cell that was never written has no
// item and reads as empty text.
QString Cell(const QTableWidget* g, int col, int lin) {
    const QTableWidgetItem* i = g->item(lin, col);
    return i ? i->text() : QString();
}
// Also column before row. The row must exist already, because the table takes no item outside its
// range; that is why the loading loops keep one blank row below the last one filled. The grid owns
// the items created here.
void SetCell(QTableWidget* g, int col, int lin, const QString& texto) {
    if (QTableWidgetItem* i = g->item(lin, col))
        i->setText(texto);
    else
        g->setItem(lin, col, new QTableWidgetItem(texto));
}
// One header row and one empty row.
void ReiniciaGrid(QTableWidget* g, const QStringList& cabecalho) {
    // Going through zero rows deletes the old items, so no text of an earlier load survives in a
    // reused row. The columns stay, so PreparaGrid must have set their number first.
    g->setRowCount(0);
    g->setRowCount(2);
    for (int c = 0; c < cabecalho.size(); ++c)
        SetCell(g, c, 0, cabecalho[c]);
}
// The designed widths are the least a column gets: a header or a value
// wider in this screen's font widens its column rather than being cut.
// Every row counts, not only those scrolled into view.
void AjustaColunas(QTableWidget* g, const std::function<int(int)>& minima) {
    // The size hint of a cell leaves out the grid line, so one pixel is added when lines are
    // drawn. With a minimum of 72 and a hint of 80 the column becomes 81 wide; with a hint of 60
    // it stays at 72.
    const int grade = g->showGrid() ? 1 : 0;
    for (int c = 0; c < g->columnCount(); ++c) {
        int largura = minima(c);
        for (int lin = 0; lin < g->rowCount(); ++lin)
            if (g->item(lin, c))
                largura = std::max(largura,
                                   g->sizeHintForIndex(g->model()->index(lin, c)).width() + grade);
        g->setColumnWidth(c, largura);
    }
}
// Sets the column count and hides both of Qt's own headers, since row 0 of the grid serves as the
// header row. It runs once per grid, before the first ReiniciaGrid.
void PreparaGrid(QTableWidget* g, int colunas) {
    g->setColumnCount(colunas);
    g->horizontalHeader()->setVisible(false);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(18);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the next control, as in the shop's other grids.
    g->setTabKeyNavigation(false);
}

// The company's CNPJ, letters and digits; empty when it cannot be read, so
// that no file is taken for the shop's.
QString CnpjEmpresa() {
    // A failed read is logged instead of thrown, so loading goes on. With the empty result
    // CarregaArquivos and ImportarNFCe count each receipt as another issuer's, and grid 1 gets no
    // receipt rows.
    try {
        if (const auto empresa = DM->IBEmpresa())
            return SoLetrasDigitos(empresa->CPF_CGC);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Brindor: empresa não lida: ") + QString::fromUtf8(e.what()));
    }
    return {};
}

// What each total and count adds, on its caption and on its value.
void ExplicaTotais(QWidget* janela) {
    // Each entry pairs up to two widget names with one text; a null name means there is no
    // separate caption. The names are the object names given by setupUi, so this must run after
    // it, and a name that finds no widget is skipped.
    static const struct {
        const char* nomes[2];
        const char* texto;
    } dicas[] = {
        {{"CapTotNFCe", "LBTotNFCe"},
         "Soma do valor (vNF) das NFC-e da empresa lidas da pasta, uma por chave, sem as de "
         "outro emitente; depois da comparação, só as emitidas (sem as canceladas), igual ao "
         "TOTAL  XML."},
        {{"CapContXML", "LBContXML"},
         "Quantas NFC-e somam o Total NFC-e xml: uma por chave, sem as de outro emitente; "
         "depois da comparação, sem as canceladas."},
        {{"CapContBD", "LBContBD"},
         "Vendas autorizadas do período no banco do terminal: as linhas do livro de saída."},
        {{"CapContDif", "LBContDif"}, "Total Registro BD. menos Total Registro XML."},
        {{"CapLivro", "LBTotalLivroSaida"},
         "Soma do Tot Produto (5102 + 5405) de todas as vendas do período, igual ao LIVRO "
         "SAÍDA."},
        {{"CapDifLivro", "LBDifXMLxLivro"}, "Total Livro Saída menos Total NFC-e xml."},
        {{"CapQtde", "LBQtde"}, "Bancos de terminal somados no Total BD Geral NFC-e."},
        {{"CapTotalNFCe", "LBToltalNFCe"},
         "Soma do total das vendas autorizadas do período no banco do terminal, com ou sem "
         "cliente cadastrado."},
        {{"LabelDesc", "Lbdesc"}, "Soma do desconto (vDesc) das NFC-e do Total NFC-e xml."},
        {{"Label5102", "LBTot_5102"},
         "Soma do valor líquido dos itens 5102, 5101 e de outros CFOP (fora 5405) das NFC-e do "
         "Total NFC-e xml."},
        {{"Label5405", "LBTot_5405"},
         "Soma do valor líquido dos itens 5405 das NFC-e do Total NFC-e xml."},
        {{"Label3", nullptr}, "Soma dos descontos dos itens das vendas do livro."},
        {{"Label22", nullptr}, "Soma do rateio do desconto da venda nos itens do livro."},
        {{"CapLabel15", "Label15"},
         "Soma do Tot Produto de todas as vendas do período (Total Livro Saída)."},
        {{"CapLabel18", "Label18"}, "Soma do valor das NFC-e emitidas da pasta (Total NFC-e xml)."},
        {{"Label21", "Label23"},
         "LIVRO SAÍDA menos TOTAL  XML; Reg.: vendas do período menos NFC-e emitidas."},
    };
    for (const auto& d : dicas)
        for (const char* nome : d.nomes)
            if (nome)
                if (auto* w = janela->findChild<QWidget*>(QString::fromLatin1(nome)))
                    w->setToolTip(QString::fromUtf8(d.texto));
}

// Paints grid 2 with the colours chosen by StringGrid2DrawCell from the column, the row, the
// selection and the cell's text. With no colours returned, the cell keeps the style's default
// look.
class TPintaGrid2 : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& i) const override {
        // The base class fills in the text, state and default colours first; the colours set below
        // would be overwritten if it ran after them.
        QStyledItemDelegate::initStyleOption(opcao, i);
        const auto cores = TfrmPrincipal::StringGrid2DrawCell(
            i.column(), i.row(), opcao->state & QStyle::State_Selected, i.data().toString());
        if (cores) {
            opcao->backgroundBrush = cores->fundo;
            opcao->palette.setColor(QPalette::Text, cores->texto);
        }
    }
};

// The first digits typed in a period field after it gets the keyboard (by
// Tab, by a click anywhere in its text or from the program) write the date
// from its day on, as it is read; an arrow key first picks a section as usual.
// The field alone would hold a day typed before the month to the month still
// shown (31 over November reads 30, and stays 30 once 12 is typed), so the
// digits typed are kept and, once the whole date is typed or the typing ends
// after the month, the day they name is put back where the date allows it.
class TDigitaData : public QObject {
public:
    // The field is both the watched object and the parent, so the filter is deleted together with
    // its field and the form keeps no pointer to it.
    explicit TDigitaData(QDateEdit* campo) : QObject(campo), m_campo(campo) {
        campo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        // While a digit is being passed on by sendEvent this filter sees the same event again;
        // returning false then lets the field handle it and stops an endless loop.
        if (alvo != m_campo || m_repassando)
            return false;
        // Gaining focus arms the day-first typing and drops digits left from an earlier visit to
        // the field.
        if (e->type() == QEvent::FocusIn) {
            m_inicio = true;
            Termina();
        } else if (e->type() == QEvent::FocusOut) {
            // The day has to be put back before Termina, which clears both the flag and the digits
            // that DevolveDia works from.
            DevolveDia();
            Termina();
        } else if (e->type() == QEvent::KeyPress) {
            const auto* tecla = static_cast<QKeyEvent*>(e);
            const QString texto = tecla->text();
            const bool digito = texto.size() == 1 && texto.at(0).isDigit();
            if (m_inicio) {
                if (digito) {
                    // Selecting the day section makes the first digit land on the day, whichever
                    // section the field had selected.
                    m_campo->setSelectedSection(QDateTimeEdit::DaySection);
                    m_inicio = false;
                    m_digitando = true;
                } else if (tecla->key() >= Qt::Key_Home && tecla->key() <= Qt::Key_PageDown) {
                    m_inicio = false; // a section chosen by the clerk
                }
            }
            if (m_digitando) {
                // A key that is not a digit, such as Tab, a separator or Backspace, ends the
                // collected typing. The day is settled first and the key then goes on to the field
                // as usual.
                if (!digito) {
                    DevolveDia();
                    Termina();
                    return false;
                }
                // The field takes the digit first; the whole date typed,
                // its day goes back.
                m_digitos += texto;
                m_repassando = true;
                // Sent by hand so that the field has already applied the digit when DevolveDia
                // reads its date. Returning true below keeps the same key from being applied a
                // second time.
                QCoreApplication::sendEvent(m_campo, e);
                m_repassando = false;
                // Eight digits make a whole date: two for the day, two for the month and four for
                // the year. Digits typed after that go straight to the field.
                if (m_digitos.size() >= 8) {
                    DevolveDia();
                    Termina();
                }
                return true;
            }
        }
        return false;
    }

private:
    void Termina() {
        m_digitando = false;
        m_digitos.clear();
    }

    // The day typed, in the month (and year) typed after it, when the field
    // shows them and the date exists.
    void DevolveDia() {
        // Fewer than four digits name no complete day and month, so the field keeps the date it
        // made by itself.
        if (!m_digitando || m_digitos.size() < 4)
            return;
        const QDate atual = m_campo->date();
        // Digits 5 to 8 are the year once all are typed; before that the year shown in the field
        // is used. Typing 31122024 over a November date leaves the field at 30/12/2024, and the
        // date built here is 31/12/2024.
        const int ano = m_digitos.size() >= 8 ? m_digitos.mid(4, 4).toInt() : atual.year();
        const QDate digitada(ano, m_digitos.mid(2, 2).toInt(), m_digitos.left(2).toInt());
        // Only the day may change. If the field shows another month or year than the digits name,
        // or the digits make no real date, such as 31/02, the field is left alone.
        if (digitada.isValid() && digitada != atual && digitada.month() == atual.month() &&
            digitada.year() == atual.year())
            m_campo->setDate(digitada);
    }

    QDateEdit* m_campo;
    // True from the moment the field gets the focus until the first digit or navigation key.
    bool m_inicio = false;
    // True while digits are being collected in m_digitos.
    bool m_digitando = false;
    bool m_repassando = false;
    // The digits as typed, day first, without separators; the field's own text may already show a
    // corrected day.
    QString m_digitos;
};

} // namespace

// Sets up everything that needs neither the database nor the INI file: grids, delegate, date
// filters, tooltips, status panels and signal connections. Reading the terminals and settings
// waits for FormShow, on the first show.
TfrmPrincipal::TfrmPrincipal(QWidget* parent)
    : QWidget(parent), m_fisNFe(std::make_unique<velk::TFisNFe>()) {
    ui.setupUi(this);
    setObjectName(QStringLiteral("frmPrincipal"));
    // Only reads files here: model NFC-e, Minas Gerais, nothing signed or sent.
    m_fisNFe->setObjectName(QStringLiteral("FisNFe1"));
    m_fisNFe->Configuracoes().Geral().SetModeloDF(velk::moNFCe);
    m_fisNFe->Configuracoes().WebServices().SetUF(QStringLiteral("MG"));
    PreparaGrid(ui.StringGrid1, XColunas);
    PreparaGrid(ui.StringGrid2, LColunas);
    ui.DBGrid1->setTabKeyNavigation(false);
    // Room for a folder's whole path.
    ui.Edit1->setMinimumWidth(320);
    ui.StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui.StringGrid2->setItemDelegate(new TPintaGrid2(ui.StringGrid2));
    new TDigitaData(ui.DTi);
    new TDigitaData(ui.DTf);
    ui.Panel2->setVisible(false);
    ui.Label21->setVisible(false);
    ui.Label23->setVisible(false);
    ExplicaTotais(this);
    for (QLabel* painel : {new QLabel(this), new QLabel(this)})
        ui.sStatusBar1->addWidget(painel);
    // Adding the labels to the status bar made them its direct children, so they are found there
    // and named. FormShow and Button3Click look the panels up by these names, so renaming one
    // means changing them too.
    const auto paineis = ui.sStatusBar1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (paineis.size() >= 2) {
        paineis[0]->setObjectName(QStringLiteral("Panel0"));
        paineis[0]->setMinimumWidth(500);
        paineis[1]->setObjectName(QStringLiteral("Panel1"));
        paineis[1]->setMinimumWidth(50);
    }
    resize(1020, 670);

    connect(ui.Button3, &QPushButton::clicked, this, &TfrmPrincipal::Button3Click);
    connect(ui.SpeedButton1, &QToolButton::clicked, this, &TfrmPrincipal::SpeedButton1Click);
    connect(ui.SpeedButton2, &QToolButton::clicked, this, &TfrmPrincipal::SpeedButton2Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TfrmPrincipal::Button2Click);
    connect(ui.BitBtn2, &QPushButton::clicked, this, &TfrmPrincipal::BitBtn2Click);
    // "Carregar XML" stays without a handler: the import is not offered.
    connect(ui.BitBtn1, &QPushButton::clicked, this, &TfrmPrincipal::BitBtn1Click);
    // Page changes before the first show are ignored; FormShow does the first load of the page
    // itself.
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_mostrado && ui.PageControl1->currentWidget() == ui.TabSheet2)
            TabSheet2Show();
    });
}

TfrmPrincipal::~TfrmPrincipal() = default;

QString TfrmPrincipal::ArquivoCSV() {
    return velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\Velk\\NFCe.csv"));
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and must not reload the form. The flag is set before FormShow because FormShow changes the
    // page, and the page handler tests the flag.
    if (!event->spontaneous() && !m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TfrmPrincipal::Mensagem(const QString& texto) {
    QMessageBox caixa(QMessageBox::Information, Titulo, texto, QMessageBox::Ok, this);
    velk::ExecModal(caixa);
}

void TfrmPrincipal::Linha(const QString& texto) {
    ui.Memo1->appendPlainText(texto);
}

QString TfrmPrincipal::EnderecoTerminal() const {
    // With no current row in the terminal list the first one is taken. An empty list gives an
    // empty text.
    const int linha = ui.DBGrid1->currentIndex().isValid() ? ui.DBGrid1->currentIndex().row() : 0;
    return DM->TBTerminal.record(linha).value(QStringLiteral("ENDERECO")).toString().trimmed();
}

QString TfrmPrincipal::NomeTerminal() const {
    const int linha = ui.DBGrid1->currentIndex().isValid() ? ui.DBGrid1->currentIndex().row() : 0;
    return DM->TBTerminal.record(linha).value(QStringLiteral("TERMINAL")).toString().trimmed();
}

// ---- Show ------------------------------------------------------------------

void TfrmPrincipal::FormShow() {
    setWindowTitle(QStringLiteral("VELK BRINDOR v ") + VersaoComPontos(DM->VersaoPrograma));
    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TabSheet1), false);
    ui.Memo1->clear();
    // Called directly because the page signal fires only when the current page really changes, and
    // this page may have been the current one already.
    TabSheet2Show();

    // The previous month.
    const QDate hoje = velk::Hoje();
    // On 15 March 2024 the period becomes 01/02/2024 to 29/02/2024, and in January it falls in
    // December of the year before. Dates saved in the INI file replace these further down.
    const QDate primeiroDoMes(hoje.year(), hoje.month(), 1);
    ui.DTi->setDate(primeiroDoMes.addMonths(-1));
    ui.DTf->setDate(primeiroDoMes.addDays(-1));
    try {
        DM->AbreTerminais();
        ui.DBGrid1->setModel(DM->DSTerminal());
        // The terminal's database address whole, as it is compared.
        ui.DBGrid1->resizeColumnsToContents();
        if (DM->TBTerminal.rowCount() > 0)
            ui.DBGrid1->setCurrentIndex(DM->TBTerminal.index(0, 0));
        // 'SIM' checks and enables an option; anything else, or no row, neither.
        for (const auto& [caixa, sigla] :
             {std::pair{ui.CBCad_CodBarra, QStringLiteral("IMPXML_CAD_BARRA")},
              std::pair{ui.CBCadProd_RELAC, QStringLiteral("IMPXML_CAD_P")},
              std::pair{ui.CBCadProd_Trib, QStringLiteral("IMPXML_CAD_TRIB")}}) {
            const bool sim = DM->ConfTela(sigla) == QStringLiteral("SIM");
            caixa->setChecked(sim);
            caixa->setEnabled(sim);
        }

        const velk::TIniFile ini(ArquivoConfIni());
        const QString ini1 = ini.ReadString(SecaoNFE, QStringLiteral("DATA_INI"), QString());
        const QString fim = ini.ReadString(SecaoNFE, QStringLiteral("DATA_FIN"), QString());
        for (const auto& [texto, campo] : {std::pair{ini1, ui.DTi}, std::pair{fim, ui.DTf}}) {
            // A blank entry keeps the previous month's date for that field. Text in any form other
            // than dd/MM/yyyy is thrown as an error to the handler below.
            if (texto.trimmed().isEmpty())
                continue;
            const QDate d = QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                throw std::runtime_error(("'" + texto + "' is not a valid date").toStdString());
            campo->setDate(d);
        }
    } catch (const std::exception& e) {
        QMessageBox caixa(QMessageBox::Critical, Titulo, QString::fromUtf8(e.what()),
                          QMessageBox::Ok, this);
        velk::ExecModal(caixa);
        return;
    }
    auto* painel0 = ui.sStatusBar1->findChild<QLabel*>(QStringLiteral("Panel0"));
    auto* painel1 = ui.sStatusBar1->findChild<QLabel*>(QStringLiteral("Panel1"));
    // The panel shows the back office's address until a comparison starts, when Button3Click
    // replaces it with the terminal's.
    painel1->setText(DM->EnderecoRetaguarda());
    try {
        if (const auto empresa = DM->IBEmpresa())
            painel0->setText(empresa->nome);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Brindor: empresa não lida: ") + QString::fromUtf8(e.what()));
    }
}

// Shows a progress text over the form, or closes it when the text is empty. The window is created
// on first use and kept, so each path that opens it must end with an empty call.
void TfrmPrincipal::Status(const QString& Texto) {
    if (Texto.isEmpty()) {
        if (m_status)
            m_status->close();
        return;
    }
    if (!m_status)
        m_status = std::make_unique<TfrmStatus>();
    m_status->lblStatus()->setText(Texto);
    m_status->move(geometry().center() - m_status->rect().center());
    m_status->show();
    m_status->raise();
    // The work runs on the interface thread, so the text is painted at once and pending events are
    // handled; otherwise the window would stay unpainted until the loop ended.
    m_status->repaint();
    QApplication::processEvents();
}

void TfrmPrincipal::BitBtn2Click() {
    velk::FinalizaProcesso(0);
}

std::optional<TfrmPrincipal::TCores>
TfrmPrincipal::StringGrid2DrawCell(int ACol, int ARow, bool selecionada, const QString& texto) {
    // The order of the tests decides. The header row is grey even when selected, a selected cell
    // keeps the selection colours, and a marked LDIF cell is white on red. The columns outside
    // both ranges fall through to the default colours.
    if (ARow == 0)
        return TCores{QColor(192, 192, 192), Qt::black};
    if (selecionada)
        return std::nullopt;
    if (ACol == LDIF && !texto.isEmpty())
        return TCores{Qt::red, Qt::white};
    if (ACol >= LNFCe && ACol <= LTotProduto)
        return TCores{QColor(192, 220, 192), Qt::black};
    if (ACol >= LXNFCe && ACol <= LXTotProduto)
        return TCores{QColor(166, 202, 240), Qt::black};
    return std::nullopt;
}

// ---- Page, folder and files --------------------------------------------------

void TfrmPrincipal::LimpaGrids() {
    ReiniciaGrid(ui.StringGrid1, CabecalhoXML);
    ReiniciaGrid(ui.StringGrid2, CabecalhoLivro);
    AjustaGrids();
}

void TfrmPrincipal::AjustaGrids() {
    AjustaColunas(ui.StringGrid1, [](int c) { return LargurasXML[c]; });
    AjustaColunas(ui.StringGrid2, [](int) { return LarguraLivro; });
}

// Lists the XML files of a folder without reading them. The list box holds bare names, so
// m_pastaLista keeps the mapped folder that CarregaArquivos puts in front of them.
void TfrmPrincipal::ApontaLista(const QString& pasta) {
    const QString caminho = velk::MapeiaCaminho(pasta.trimmed());
    // The mapped path is what is tested and stored, since the clerk's text may be a Windows path
    // that lies elsewhere on this system.
    if (pasta.trimmed().isEmpty() || !QFileInfo(caminho).isDir())
        return; // an invalid folder leaves the list as it was
    m_pastaLista = caminho;
    ui.FileListBox1->clear();
    // In name order, character by character, as the file system lists them.
    QStringList nomes =
        QDir(caminho).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Unsorted);
    std::sort(nomes.begin(), nomes.end(), [](const QString& a, const QString& b) {
        // Case is ignored, so "B.xml" comes after "a.xml". This order is also the order of the
        // rows in grid 1.
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    ui.FileListBox1->addItems(nomes);
    if (ui.FileListBox1->count() > 0)
        ui.FileListBox1->setCurrentRow(0);
}

void TfrmPrincipal::TabSheet2Show() {
    LimpaGrids();
    const velk::TIniFile ini(ArquivoConfIni());
    const QString pasta = ini.ReadString(SecaoNFE, QStringLiteral("CAMINHOIMP_NFCe"), QString());
    // The saved folder replaces the text of the field only when it exists. ApontaLista then works
    // from the field, so a folder already written there is still listed when the INI entry is
    // blank or gone.
    if (!pasta.trimmed().isEmpty() && QFileInfo(velk::MapeiaCaminho(pasta)).isDir())
        ui.Edit1->setText(pasta);
    ApontaLista(ui.Edit1->text());
}

// The clerk picks any file and its folder is what gets used. Cancelling keeps the folder in the
// field, but the steps after it still run: the folder is saved, listed and loaded again.
void TfrmPrincipal::SpeedButton1Click() {
    QFileDialog dialogo(this, QString(),
                        velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\XMLs")));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    QString pasta = ui.Edit1->text();
    if (velk::ExecModal(dialogo) == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        pasta = QFileInfo(dialogo.selectedFiles().constFirst()).absolutePath();
    ui.Edit1->setText(pasta);
    velk::TIniFile ini(ArquivoConfIni());
    QString erro;
    if (!ini.WriteString(SecaoNFE, QStringLiteral("CAMINHOIMP_NFCe"), pasta, &erro)) {
        QMessageBox caixa(QMessageBox::Critical, Titulo, erro, QMessageBox::Ok, this);
        velk::ExecModal(caixa);
        return;
    }
    // The text is read back from the INI file, so the field shows the folder as it was stored.
    ui.Edit1->setText(ini.ReadString(SecaoNFE, QStringLiteral("CAMINHOIMP_NFCe"), pasta));
    ApontaLista(ui.Edit1->text());
    Status(QStringLiteral("Aguarde, alimentando tabela"));
    try {
        CarregaArquivos();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Brindor: carga interrompida: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a failed load too, because the handler above only logs it; the progress window
    // does not stay open.
    Status(QString());
    ui.DTi->setFocus();
}

// Drops what the last load learned. m_valores and both cancelled sets are keyed by grid-1 row, so
// they must be emptied whenever that grid is; a leftover row number would mark another file's
// receipt.
void TfrmPrincipal::EsqueceArquivos() {
    m_valores.clear();
    m_arquivosDaChave.clear();
    m_chavesRepetidas.clear();
    m_outrosEmitentes.clear();
    m_ilegiveis.clear();
    m_canceladas.clear();
    m_canceladasPasta.clear();
    m_avisosPasta.clear();
    m_emitNome.clear();
}

// Turns the listed files into rows of grid 1. The folder is first analysed as a whole, then each
// chosen file goes through ImportarNFCe, which fills row m_linha and says whether it was used;
// totals, widths and messages follow once all rows are in.
void TfrmPrincipal::CarregaArquivos() {
    m_contXML = 0;
    m_totDesc = m_totNF = m_tot5102 = m_tot5405 = Currency();
    ui.LBContXML->setText(QStringLiteral("0"));
    ui.LBContBD->setText(QStringLiteral("0"));
    ui.LBContDif->setText(QStringLiteral("0"));
    ui.LBTotNFCe->setText(QStringLiteral("0,00"));
    LimpaGrids();
    EsqueceArquivos();
    m_cnpjEmpresa = CnpjEmpresa();
    // Row 0 holds the titles, so receipts start at row 1.
    m_linha = 1;
    QStringList arquivos;
    for (int i = 0; i < ui.FileListBox1->count(); ++i)
        arquivos << m_pastaLista + u'/' + ui.FileListBox1->item(i)->text();
    // The folder read as a whole: only its receipts take rows, each from the
    // document the authority holds; a first try, a batch request or any
    // other file is named, and a cancellation beside a receipt marks it.
    const TLeituraPasta pasta = LePastaNFCe(arquivos);
    // The pointers lead into pasta.Recibos, so pasta must outlive this map and its list must not
    // change while the map is in use.
    QHash<QString, const TReciboPasta*> daLoja; // file -> the shop's receipt read from it
    QSet<QString> lidos;
    for (const TReciboPasta& r : pasta.Recibos) {
        // Receipts of other issuers are noted here as well: ImportarNFCe has to see them to list
        // them, and it gives them no row.
        lidos.insert(r.Arquivo);
        if (m_cnpjEmpresa.isEmpty() || SoLetrasDigitos(r.CNPJ) != m_cnpjEmpresa)
            continue;
        daLoja.insert(r.Arquivo, &r);
        if (!r.Repetidos.isEmpty()) {
            // A key found in a.xml, b.xml and c.xml gets one row, read from the first, and the
            // list of all three names. ResumoArquivos then counts two repeated files for it.
            QStringList& nomes = m_arquivosDaChave[r.Chave];
            for (const QString& a : QStringList{r.Arquivo} + r.Repetidos)
                nomes << QFileInfo(a).fileName();
            m_chavesRepetidas << r.Chave;
        }
    }
    // An unreadable file goes through the row's reading, which says why.
    for (const TAvisoPasta& a : pasta.Ilegiveis)
        lidos.insert(a.Arquivo);
    for (const TAvisoPasta& a : pasta.Avisos)
        m_avisosPasta << a.Texto + QStringLiteral(": ") + QFileInfo(a.Arquivo).fileName();
    // Walks the folder's list and not the receipts, so rows keep the order of the file names. A
    // file missing from lidos, such as a batch request, is skipped here and only named in the
    // messages.
    for (const QString& arquivo : arquivos) {
        if (!lidos.contains(arquivo) || !ImportarNFCe(arquivo))
            continue;
        if (const TReciboPasta* r = daLoja.value(arquivo); r && r->Cancelada) {
            // Must come before m_linha moves on, since it still points at the row just filled.
            m_canceladasPasta.insert(m_linha);
            SetCell(ui.StringGrid1, XSituacao, m_linha, Cancelada);
        }
        // Keeps one blank row ready for the next file. After three receipts the grid has five
        // rows: the titles, rows 1 to 3 and the blank one.
        ui.StringGrid1->setRowCount(ui.StringGrid1->rowCount() + 1);
        ++m_linha;
    }
    // m_canceladasPasta holds only what the folder showed. m_canceladas is the working set, to
    // which a comparison adds the sales the terminal has as cancelled.
    m_canceladas = m_canceladasPasta;
    AjustaGrids();
    MostraTotaisArquivos();
    ListaAvisosArquivos();
    Linha(ResumoArquivos(false));
}

// Recomputes the totals from m_valores each time instead of adjusting them, so it can run again
// whenever m_canceladas changes. With receipts of 10,00 and 20,00 and the second one cancelled, it
// gives a count of 1 and a total of 10,00.
void TfrmPrincipal::MostraTotaisArquivos() {
    m_contXML = 0;
    m_totDesc = m_totNF = m_tot5102 = m_tot5405 = Currency();
    for (auto v = m_valores.cbegin(); v != m_valores.cend(); ++v) {
        if (m_canceladas.contains(v.key()))
            continue;
        ++m_contXML;
        m_totDesc += v->vDesc;
        m_totNF += v->vNF;
        m_tot5102 += v->v5102;
        m_tot5405 += v->v5405;
    }
    ui.LBTotNFCe->setText(Valor(m_totNF));
    ui.LBContXML->setText(QString::number(m_contXML));
    ui.Lbdesc->setText(ValorMilhar(m_totDesc));
    ui.LBTot_5102->setText(ValorMilhar(m_tot5102));
    ui.LBTot_5405->setText(ValorMilhar(m_tot5405));
}

void TfrmPrincipal::ListaAvisosArquivos() {
    for (const QString& linha : m_outrosEmitentes)
        Linha(linha);
    for (const QString& linha : m_avisosPasta)
        Linha(linha);
    for (const QString& chave : m_chavesRepetidas) {
        const QStringList arquivos = m_arquivosDaChave.value(chave);
        Linha(QStringLiteral("Chave repetida: ") + chave + QStringLiteral("  lida de ") +
              arquivos.constFirst() + QStringLiteral(", também em ") +
              arquivos.mid(1).join(QStringLiteral(", ")));
    }
}

// Builds the one-line summary for the messages. After a load the receipts are given as one sum;
// after a comparison comCanceladas splits that sum into issued and cancelled, with the issued part
// taken from MostraTotaisArquivos, which must have run with the same cancelled set.
QString TfrmPrincipal::ResumoArquivos(bool comCanceladas) const {
    int repetidos = 0;
    // The first file of each list is the one that was read, so it is not counted as repeated.
    for (const QString& chave : m_chavesRepetidas)
        repetidos += int(m_arquivosDaChave.value(chave).size()) - 1;
    Currency todas, canceladas;
    for (auto v = m_valores.cbegin(); v != m_valores.cend(); ++v) {
        todas += v->vNF;
        if (m_canceladas.contains(v.key()))
            canceladas += v->vNF;
    }
    QString resumo = QStringLiteral("Arquivos XML: ") + QString::number(ui.FileListBox1->count()) +
                     QStringLiteral("  NFC-e da empresa: ") + QString::number(m_valores.size()) +
                     QStringLiteral(" (") + Valor(todas) + u')';
    if (comCanceladas)
        resumo += QStringLiteral(" = emitidas: ") + QString::number(m_contXML) +
                  QStringLiteral(" (") + Valor(m_totNF) + QStringLiteral(") + canceladas: ") +
                  QString::number(m_canceladas.size()) + QStringLiteral(" (") + Valor(canceladas) +
                  u')';
    return resumo + QStringLiteral("  chave repetida: ") + QString::number(repetidos) +
           QStringLiteral("  outro emitente: ") + QString::number(m_outrosEmitentes.size()) +
           QStringLiteral("  ilegíveis: ") + QString::number(m_ilegiveis.size()) +
           (m_ilegiveis.isEmpty()
                ? QString()
                : QStringLiteral(" (") + m_ilegiveis.join(QStringLiteral(", ")) + u')');
}

// Reads one file into row m_linha. True means the row is taken and the caller must move on; false
// means it holds nothing and serves the next file. A file that fails also returns true, and
// Button3Click later reports its row as having no number if none was written.
bool TfrmPrincipal::ImportarNFCe(const QString& xml) {
    QTableWidget* g = ui.StringGrid1;
    const int lin = m_linha;
    const QString nome = QFileInfo(xml).fileName();
    // Pads the amount on the left to 12 characters, so "25,90" gets seven spaces in front. Code
    // that compares these cells as text has to trim them first.
    const auto alinhado = [](Currency v) { return QStringLiteral("%1").arg(Valor(v), 12); };
    bool linhaUsada = true;
    try {
        // One component serves all the files, so it is emptied before each load.
        auto& notas = m_fisNFe->NotasFiscais();
        notas.Clear();
        if (!notas.LoadFromFile(xml))
            throw std::runtime_error("não é uma NF-e");
        int lidas = 0;
        for (int n = 0; n < notas.Count(); ++n) {
            const velk::TNFe& nfe = notas[n].NFe();
            // The protocol's key comes first; a receipt without one is named by the key in its own
            // identifier.
            QString chave = nfe.procNFe.chNFe.trimmed();
            if (chave.isEmpty())
                chave = velk::SomenteChave(nfe.infNFe.ID);
            // Another company's receipt is no sale of this shop, whatever
            // key it carries: it never takes a row nor a key of the shop's.
            const QString cnpj = SoLetrasDigitos(nfe.Emit.CNPJCPF);
            if (m_cnpjEmpresa.isEmpty() || cnpj != m_cnpjEmpresa) {
                // Keeps the last foreign issuer's name for the message Button3Click shows when no
                // row of the shop is left.
                m_emitNome = nfe.Emit.xNome;
                m_outrosEmitentes << QStringLiteral("XML de outro emitente: ") + nome +
                                         QStringLiteral("  Chave: ") + chave +
                                         QStringLiteral("  CNPJ: ") + nfe.Emit.CNPJCPF +
                                         QStringLiteral("  ") + nfe.Emit.xNome;
                continue;
            }
            ++lidas;
            const auto& tot = nfe.Total.ICMSTot;
            // Without a protocol the date is the zero date of the system.
            const QDate aut = nfe.procNFe.dhRecbto == 0
                                  ? QDate(1899, 12, 30)
                                  : velk::DiasParaDataHora(nfe.procNFe.dhRecbto).date();
            SetCell(g, XData, lin, aut.toString(QStringLiteral("dd/MM/yyyy")));
            SetCell(g, XNFCe, lin, FormataZeros(9, 0, static_cast<qint64>(nfe.Ide.nNF)));
            SetCell(g, XTotProduto, lin, alinhado(tot.vProd));
            SetCell(g, XDesconto, lin, alinhado(tot.vDesc));
            SetCell(g, XVrXML, lin, alinhado(tot.vNF));
            SetCell(g, XChave, lin, nfe.procNFe.chNFe);
            Currency v5102, v5405;
            for (int i = 0; i < nfe.Det.Count(); ++i) {
                const auto& prod = nfe.Det[i].Prod;
                // Each item's net value is rounded to the cent before it is added, so the sums are
                // sums of rounded items. An item of 10,00 with a discount of 1,50 adds 8,50.
                const Currency liquido =
                    (prod.vProd - prod.vDesc).Arredonda(2, velk::Arredondamento::MeioAcima);
                const QString cfop = prod.CFOP.trimmed();
                if (cfop == QStringLiteral("5102") || cfop == QStringLiteral("5101")) {
                    SetCell(g, X5102, lin, QStringLiteral("5102"));
                    v5102 += liquido;
                } else if (cfop == QStringLiteral("5405")) {
                    SetCell(g, X5405, lin, QStringLiteral("5405"));
                    v5405 += liquido;
                } else {
                    SetCell(g, X5405, lin, cfop);
                    v5102 += liquido;
                }
            }
            if (v5102 > Currency())
                SetCell(g, XVr5102, lin, ValorMilhar(v5102));
            if (v5405 > Currency())
                SetCell(g, XVr5405, lin, ValorMilhar(v5405));
            // Only positive values count, as the grid shows them.
            m_valores[lin] = {tot.vDesc, tot.vNF, v5102 > Currency() ? v5102 : Currency(),
                              v5405 > Currency() ? v5405 : Currency()};
        }
        // A file holding only other issuers' receipts leaves the row free for the next file.
        linhaUsada = lidas > 0;
    } catch (const std::exception& e) {
        // Named, so the clerk can find the file and look at it.
        m_ilegiveis << nome;
        Linha(QStringLiteral("Erro ao ler XML: ") + nome + QStringLiteral(": ") +
              QString::fromUtf8(e.what()));
    }
    QApplication::processEvents();
    return linhaUsada;
}

// Returns the form to its state before a load. The folder field, the period and the chosen
// terminal are kept.
void TfrmPrincipal::SpeedButton2Click() {
    // Nothing of the last load or comparison stays on screen: a figure left
    // there would be read as the next folder's. The folder field stays, and
    // the next comparison lists the folder it names.
    m_contXML = 0;
    m_totDesc = m_totNF = m_tot5102 = m_tot5405 = Currency();
    m_contBD = 0;
    m_totBD = m_totXML = m_totDescItens = m_totRateio = Currency();
    EsqueceArquivos();
    for (QLabel* l : {ui.LBContXML, ui.LBContBD, ui.LBContDif, ui.LBQtde})
        l->setText(QStringLiteral("0"));
    for (QLabel* l : {ui.LBTotNFCe, ui.LBTotalLivroSaida, ui.LBDifXMLxLivro, ui.Lbdesc,
                      ui.LBTot_5102, ui.LBTot_5405, ui.LBToltalNFCe, ui.Label3, ui.Label22,
                      ui.Label15, ui.Label18, ui.Label23})
        l->setText(QStringLiteral("0,00"));
    ui.LabelSemDif->setText(QStringLiteral("SEM DIFERENÇA:"));
    ui.LBNomeTerminal->clear();
    ui.Panel2->setVisible(false);
    ui.Label21->setVisible(false);
    ui.Label23->setVisible(false);
    LimpaGrids();
    ui.Memo1->clear();
    ui.FileListBox1->clear();
    m_pastaLista.clear();
}

// ---- Comparison ----------------------------------------------------------------

void TfrmPrincipal::Button3Click() {
    QTableWidget* g = ui.StringGrid1;
    if (!ui.Edit1->text().isEmpty()) {
        Status(QStringLiteral("Aguarde, lendo dados dos XMLs..."));
        try {
            // The folder is listed and read again on each comparison, so files added or removed
            // since the last load count. A failure is only logged and the checks below go by the
            // rows that were filled.
            ApontaLista(ui.Edit1->text());
            CarregaArquivos();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Brindor: releitura interrompida: ") +
                     QString::fromUtf8(e.what()));
        }
    }
    ReiniciaGrid(ui.StringGrid2, CabecalhoLivro);
    // Every file was checked against the company as it was read: the grid
    // holds the shop's receipts only.
    const bool semArquivos = g->rowCount() <= 2;
    // With no rows but other issuers' files found, the code goes on, so that the next step can
    // name both the issuer and the company.
    if (semArquivos && m_outrosEmitentes.isEmpty()) {
        Status(QString());
        Mensagem(QStringLiteral("XML não carregado no GRID, VERIFIQUE!"));
        return;
    }
    try {
        const std::optional<TEmpresa> empresa = DM->IBEmpresa();
        const TEmpresa e = empresa.value_or(TEmpresa{});
        if (semArquivos) {
            Status(QString());
            Mensagem(QStringLiteral("Diferença XML Emitente x Empresa \r\r") +
                     QStringLiteral("Emitente XML.: ") + m_emitNome + QStringLiteral("\r") +
                     QStringLiteral("Empresa VELK.: ") + e.nome);
            return;
        }
        ui.sStatusBar1->findChild<QLabel*>(QStringLiteral("Panel0"))->setText(e.nome);
    } catch (const std::exception& e) {
        Status(QString());
        Mensagem(QString::fromUtf8(e.what()));
        return;
    }
    {
        // FormShow reads these dates back at the next start. A failed write is ignored on purpose,
        // since the comparison does not depend on it.
        velk::TIniFile ini(ArquivoConfIni());
        (void)ini.WriteString(SecaoNFE, QStringLiteral("DATA_INI"),
                              ui.DTi->date().toString(QStringLiteral("dd/MM/yyyy")));
        (void)ini.WriteString(SecaoNFE, QStringLiteral("DATA_FIN"),
                              ui.DTf->date().toString(QStringLiteral("dd/MM/yyyy")));
    }
    // Clears the last run's text, including the warnings the load has just produced, which is why
    // they are listed again.
    ui.Memo1->clear();
    ListaAvisosArquivos();
    ui.LBContBD->setText(QStringLiteral("0"));
    ui.LBContDif->setText(QStringLiteral("0"));
    Status(QStringLiteral("Aguarde, comparando com banco de dados..."));
    const QString endereco = EnderecoTerminal();
    ui.sStatusBar1->findChild<QLabel*>(QStringLiteral("Panel1"))->setText(endereco);
    try {
        DM->ConectaFrente(endereco);
    } catch (const std::exception& e) {
        Status(QString());
        Mensagem(QString::fromUtf8(e.what()));
        return;
    }

    try {
        bool diferente = false;
        // Starts again from the cancellations seen in the folder, so those an earlier comparison
        // took from a database do not carry over.
        m_canceladas = m_canceladasPasta;
        for (int lin = 1; lin < g->rowCount(); ++lin) {
            g->setCurrentCell(lin, XNFCe);
            const QString numero = Cell(g, XNFCe, lin);
            if (numero.isEmpty()) {
                Linha(QStringLiteral("Linha ") + QString::number(lin) +
                      QStringLiteral(" do Grid está sem número de NFC-e.") +
                      Cell(g, XTotProduto, lin) + QStringLiteral(" - ") + Cell(g, XDesconto, lin) +
                      QStringLiteral(" - ") + Cell(g, XVrXML, lin) + QStringLiteral(" - ") +
                      Cell(g, XChave, lin));
                continue;
            }
            Status(QStringLiteral("Comparando NFC-e: ") + numero);
            const QString xml = Cell(g, XVrXML, lin).trimmed();
            const Currency vXml = LeValor(xml).value_or(Currency());
            // The lookup goes by number alone, without the period. A receipt of a sale outside the
            // dates is therefore found and checked here, and is reported later as having no sale
            // in the period.
            const std::optional<TVendaNumero> venda = DM->VendaNumero(numero.toLongLong());
            if (!venda) {
                SetCell(g, XConf, lin, QStringLiteral("N/F"));
                SetCell(g, XVrBD, lin, QStringLiteral("0.00"));
                // With no sale at all, the whole value of the file is the difference.
                SetCell(g, XVrDif, lin, Valor(vXml));
                Linha(QStringLiteral("NFC-e SEM REGISTRO NO BANCO: ") + numero +
                      QStringLiteral("  XML: ") + xml + QStringLiteral("  BD: 0.00"));
                diferente = true;
                continue;
            }
            const Currency* total = &venda->total_ven;
            const QString bd = Valor(total->Arredonda(2, velk::Arredondamento::MeioAcima));
            SetCell(g, XVrBD, lin, bd);
            // The file of a cancelled sale is that sale's, not an issued receipt.
            if (venda->cancelada || m_canceladas.contains(lin)) {
                // A cancelled receipt is marked and leaves the totals, but its value is still
                // compared below, so its row also gets OK or DIF.
                m_canceladas.insert(lin);
                SetCell(g, XSituacao, lin, Cancelada);
                Linha(QStringLiteral("NFC-e cancelada: ") + numero + QStringLiteral("  XML: ") +
                      xml + QStringLiteral("  BD: ") + bd);
            }
            // Both texts come from Valor with two decimals, so equal texts mean equal cents.
            if (bd == xml) {
                SetCell(g, XConf, lin, QStringLiteral("OK"));
                continue;
            }
            SetCell(g, XConf, lin, QStringLiteral("DIF"));
            // File minus database here: 25,90 in the file and 24,90 in the sale show 1,00. The
            // ledger figures of Comprar_BD_x_XML are the other way round, database minus file.
            SetCell(g, XVrDif, lin, Valor(vXml - *total));
            Linha(QStringLiteral("NFC-e com diferença: ") + numero + QStringLiteral("  XML: ") +
                  xml + QStringLiteral("  BD: ") + bd + QStringLiteral("  Dif") +
                  Cell(g, XVrDif, lin));
            diferente = true;
        }
        if (diferente)
            Linha(QString(61, u'_'));
        // The load totals now add the issued receipts only, as the ledger
        // comparison does.
        MostraTotaisArquivos();
        // Needs the final cancelled set and the totals just recomputed, because it takes m_contXML
        // and m_totNF as the count and value of the issued receipts.
        Comprar_BD_x_XML();
        Status(QString());
        Total_NFCe();
    } catch (const std::exception& e) {
        Status(QString());
        QMessageBox caixa(QMessageBox::Critical, Titulo, QString::fromUtf8(e.what()),
                          QMessageBox::Ok, this);
        velk::ExecModal(caixa);
    }
}

// Compares in both directions: each sale of the period is paired with a file and written to grid
// 2, then the issued files left without a pair are reported. The panel's verdict and the closing
// messages come from both passes.
void TfrmPrincipal::Comprar_BD_x_XML() {
    QTableWidget* g1 = ui.StringGrid1;
    QTableWidget* g2 = ui.StringGrid2;
    Status(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML..."));
    Linha(QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
    m_contBD = 0;
    m_totBD = m_totXML = m_totDescItens = m_totRateio = Currency();
    int lin = 1;
    int semArquivo = 0;
    // A row stays out of this set if no sale of the period took it.
    QSet<int> pareadas; // grid-1 rows of the period's sales
    for (const TVendaLivro& venda : DM->VendasPeriodo(ui.DTi->date(), ui.DTf->date())) {
        const QString numero = QString::number(venda.nfce_num);
        Status(QStringLiteral("Comparando Livro de Saída: ") + numero);
        SetCell(g2, LNFCe, lin, numero);
        Currency v5102, v5405, desc, rateio;
        bool tem5102 = false;
        for (const TItensCFOP& grupo : DM->ItensVenda(venda.nfce_num)) {
            // 5101 is shown and added as 5102, so two groups may meet here and the value
            // accumulates: 3,00 and 7,00 give 10,00. 5405 comes as a single group and is simply
            // assigned.
            if (grupo.CFOP == 5102 || grupo.CFOP == 5101) {
                v5102 += grupo.vTotal;
                tem5102 = true;
                SetCell(g2, L5102, lin, QStringLiteral("5102"));
            } else if (grupo.CFOP == 5405) {
                v5405 = grupo.vTotal;
                SetCell(g2, L5405, lin, QStringLiteral("5405"));
            }
            // Discounts are added for each group, whatever its CFOP.
            desc += grupo.desconto;
            rateio += grupo.RATEIO_VALORDESC;
        }
        m_totDescItens += desc;
        m_totRateio += rateio;
        // A zero sum leaves the cell blank, which Iguais still takes as equal to zero on the
        // file's side.
        SetCell(g2, LVr5102, lin, tem5102 && !v5102.EhZero() ? Valor(v5102) : QString());
        SetCell(g2, LVr5405, lin, !v5405.EhZero() ? Valor(v5405) : QString());
        // Stays only when the sale has no file; otherwise the file's discount replaces it below.
        SetCell(g2, LXDesc, lin, QStringLiteral("0"));
        SetCell(g2, LDesc, lin, Valor(desc));
        SetCell(g2, LRatDesc, lin, Valor(rateio));
        const Currency totProduto = v5102 + v5405;
        SetCell(g2, LTotProduto, lin, Valor(totProduto));
        ++m_contBD;
        try {
            // The file of this receipt: the first issued row holding the same
            // number (a cancelled sale's file belongs to that sale).
            int achada = -1;
            for (int r = 1; r < g1->rowCount() && achada < 0; ++r) {
                if (m_canceladas.contains(r))
                    continue;
                // Leading zeros do not matter to the conversion. A blank or unreadable number
                // leaves ok false, so its zero cannot match a sale.
                bool ok = false;
                const qint64 n = Cell(g1, XNFCe, r).trimmed().toLongLong(&ok);
                if (ok && n == venda.nfce_num)
                    achada = r;
            }
            // The ledger holds every sale of the period: one without its file
            // is a difference of its whole value.
            m_totBD += totProduto;
            if (achada < 0) {
                ++semArquivo;
                Linha(QStringLiteral("XML não encontrado: NFC-e:") + numero +
                      QStringLiteral("     Valor: ") + Valor(venda.vTotal));
            } else {
                pareadas.insert(achada);
                // Rewrites the file's amounts the way the database side shows them, "1.234,50"
                // becoming "1234,50". A blank cell stays blank and text that is not money is kept
                // as it is.
                const auto emCentavos = [](const QString& texto) {
                    if (texto.trimmed().isEmpty())
                        return texto;
                    const auto v = LeValor(texto);
                    return v ? Valor(v->Arredonda(2, velk::Arredondamento::MeioAcima)) : texto;
                };
                SetCell(g2, LXNFCe, lin, Cell(g1, XNFCe, achada));
                SetCell(g2, LX5102, lin, Cell(g1, X5102, achada));
                SetCell(g2, LXVr5102, lin, emCentavos(Cell(g1, XVr5102, achada)));
                SetCell(g2, LX5405, lin, Cell(g1, X5405, achada));
                SetCell(g2, LXVr5405, lin, emCentavos(Cell(g1, XVr5405, achada)));
                SetCell(g2, LXDesc, lin, Cell(g1, XDesconto, achada));
                // The file's side of Tot Produto is the receipt's final value, from the Vr XML
                // column, and not its gross product total.
                SetCell(g2, LXTotProduto, lin, Cell(g1, XVrXML, achada));
                SetCell(g2, LDifDesc, lin, QString());
                const auto par = [&](int a, int b) {
                    return Iguais(Cell(g2, a, lin), Cell(g2, b, lin));
                };
                // Four pairs decide the mark: 5102, 5405, discount and total. The apportioned
                // discount is shown but not compared.
                if (!(par(LVr5102, LXVr5102) && par(LVr5405, LXVr5405) && par(LDesc, LXDesc) &&
                      par(LTotProduto, LXTotProduto))) {
                    SetCell(g2, LDIF, lin, QStringLiteral("<- DIF"));
                    const Currency difDesc =
                        desc - LeValor(Cell(g2, LXDesc, lin)).value_or(Currency());
                    // Filled only when the discount itself differs: 2,00 in the ledger and 1,50 in
                    // the file show 0,50. A row marked for another reason leaves it blank.
                    SetCell(g2, LDifDesc, lin, difDesc.EhZero() ? QString() : Valor(difDesc));
                }
            }
        } catch (const std::exception& e) {
            // A failure while pairing one sale is shown and the loop goes on with the next. Errors
            // from the queries themselves are raised outside this block and end the comparison in
            // Button3Click.
            Mensagem(QStringLiteral("Erro: ") + QString::fromUtf8(e.what()));
        }
        ++lin;
        g2->setRowCount(g2->rowCount() + 1);
    }
    // The issued receipts of the folder, as the load totals add them: every
    // receipt of the shop whose sale was not cancelled. One without a sale
    // of the period is as much a difference as a sale without its file.
    const int emitidas = m_contXML;
    // Taken from the load totals, so the panel and the figures above it show the same sum.
    m_totXML = m_totNF;
    int semVenda = 0;
    for (int r = 1; r < g1->rowCount(); ++r) {
        const QString numero = Cell(g1, XNFCe, r);
        if (numero.isEmpty() || m_canceladas.contains(r))
            continue;
        // Only the first row with a given number is paired, so a second issued row with that
        // number is also reported here.
        if (!pareadas.contains(r)) {
            ++semVenda;
            Linha(QStringLiteral("NFC-e sem venda no período: ") + numero +
                  QStringLiteral("  XML: ") + Cell(g1, XVrXML, r).trimmed());
        }
    }
    Linha(QString());
    ui.LBContBD->setText(QString::number(m_contBD));
    // Sales minus issued receipts; a negative figure means the folder holds more receipts than the
    // period has sales.
    ui.LBContDif->setText(QString::number(m_contBD - emitidas));
    ui.LBTotalLivroSaida->setText(Valor(m_totBD));
    ui.LBDifXMLxLivro->setText(Valor(m_totBD - m_totXML));
    ui.Label3->setText(Valor(m_totDescItens));
    ui.Label22->setText(Valor(m_totRateio));
    ui.Panel2->setVisible(true);
    ui.Label15->setText(Valor(m_totBD));
    ui.Label18->setText(Valor(m_totXML));
    const bool difereTotal = m_totBD != m_totXML;
    const bool difereRegistros = m_contBD != emitidas;
    // Equal sums and counts are not enough. A sale of 10,00 without its file and an unrelated
    // receipt of 10,00 without its sale cancel out in both figures, yet the result is still a
    // difference.
    const bool difere = difereTotal || difereRegistros || semArquivo > 0 || semVenda > 0;
    ui.LabelSemDif->setText(difere ? QStringLiteral("COM DIFERENÇA:")
                                   : QStringLiteral("SEM DIFERENÇA:"));
    ui.Label21->setVisible(difere);
    ui.Label23->setVisible(difere);
    QStringList diferencas;
    // The money difference is listed whenever there is any difference, even as "0,00"; the count
    // is added only when it differs, giving for example "-10,00  Reg.: -1".
    if (difere)
        diferencas << Valor(m_totBD - m_totXML);
    if (difereTotal) {
        Linha(QStringLiteral("NFC-e com diferença:  XML: ") + Valor(m_totXML) +
              QStringLiteral("  BD: ") + Valor(m_totBD) + QStringLiteral("  Dif: ") +
              Valor(m_totBD - m_totXML));
    }
    if (difereRegistros) {
        diferencas << QStringLiteral("Reg.: ") + QString::number(m_contBD - emitidas);
        Linha(QStringLiteral("Registros com diferença:  XML: ") + QString::number(emitidas) +
              QStringLiteral("  BD: ") + QString::number(m_contBD) + QStringLiteral("  Dif: ") +
              QString::number(m_contBD - emitidas));
    }
    ui.Label23->setText(diferencas.join(QStringLiteral("  ")));
    // Widths depend on the texts in the cells, so this waits until both grids are complete.
    AjustaGrids();
    ui.LBNomeTerminal->setText(NomeTerminal());
    // What the folder held and the panel's verdict also in the messages,
    // which the clerk can copy.
    Linha(ResumoArquivos(true));
    // Reuses the texts of the labels set above, so it has to stay after them.
    Linha(ui.LabelSemDif->text() + u' ' + ui.LBNomeTerminal->text() +
          QStringLiteral("  LIVRO SAÍDA: ") + ui.Label15->text() +
          QStringLiteral("  TOTAL  XML: ") + ui.Label18->text() +
          (difere ? QStringLiteral("  DIFERENÇA: ") + ui.Label23->text() : QString()));
    Status(QString());
}

// Adds up the period's sales in the terminal by a separate query, without going through items,
// client or user rows. The figure can therefore differ from the ledger total, which is built from
// item groups.
void TfrmPrincipal::Total_NFCe() {
    DM->ConectaFrente(EnderecoTerminal());
    const Currency total = DM->TotalPeriodo(ui.DTi->date(), ui.DTf->date());
    ui.LBToltalNFCe->setText(Valor(total));
    // The comparison works with one selected terminal, so the count is fixed.
    ui.LBQtde->setText(QStringLiteral("1"));
    Linha(QStringLiteral("Encontrado..........: 1 terminal NFC-e"));
    Linha(QStringLiteral("Valor total da NFC-e.: ") + Valor(total));
}

// ---- CSV -------------------------------------------------------------------------

void TfrmPrincipal::Button2Click() {
    QByteArray conteudo;
    const QTableWidget* g = ui.StringGrid1;
    // A cancelled receipt is listed and marked, its value apart: the money
    // columns add up to the issued receipts, as the screen's totals do.
    for (int lin = 0; lin < g->rowCount(); ++lin) {
        // Row 0 holds the titles and is never treated as a receipt.
        const bool cancelada = lin > 0 && m_canceladas.contains(lin);
        QStringList campos;
        for (int c = XData; c <= XVrXML; ++c)
            campos << (cancelada && c >= XTotProduto ? QString() : Cell(g, c, lin));
        campos << (lin == 0 ? CabecalhoXML[XSituacao] : Cell(g, XSituacao, lin))
               << (lin == 0 ? QStringLiteral("Vr Cancelada")
                            : (cancelada ? Cell(g, XVrXML, lin) : QString()));
        conteudo += velk::ParaCp1252(campos.join(u';')) + QByteArrayLiteral("\r\n");
    }
    const QString arquivo = ArquivoCSV();
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves an earlier CSV untouched.
    QSaveFile f(arquivo);
    // The three steps run in order and stop at the first failure, so commit is reached only when
    // all the bytes were accepted.
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit()) {
        QMessageBox caixa(QMessageBox::Critical, Titulo, f.errorString(), QMessageBox::Ok, this);
        velk::ExecModal(caixa);
        return;
    }
    // The file lies under the installation's root: say where.
    Mensagem(QStringLiteral("Arquivo CSV gravado em: ") + QDir::toNativeSeparators(arquivo));
}

} // namespace brindor
