/*
 * Lists the company's NFC-e sales for a filter and period and acts on the selected one: sending,
 * reprinting, restoring its XML, or correcting it as the support user. BtnOkClick turns the
 * widgets into a query and loads the rows into QNFce; the handlers take their row from Atual(),
 * and a pointer from it must not outlive a reload. RecuperaXML, CancelaComunicacao,
 * SemImpressaoLote and EmissaoSilenciosa are shared with the rest of the program and are set here
 * around sends and consultations. File paths rest on the settings loaded by ConfiguraNFCe, which
 * therefore runs before a stored file is looked up.
 */
#include "UGerenciador.h"

#include "UImportaXML.h"

#include "Func.h"
#include "UArquivoAtomico.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDialog.h"
#include "UFimVenda.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "UInutilizaNFCe.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

const QString kCaptionVELK = QStringLiteral("VELK NFC-e");

// Caption of the support tools' messages: the program's title and the build.
QString TituloAplicacao() {
    return QStringLiteral("VELK NFCe ") + VersaoBanco;
}

// A yes/no question box with the question icon; true on yes.
bool Pergunta(const QString& texto, const QString& titulo) {
    // Esc counts as No, the box's escape button, so nothing goes ahead unless Yes is chosen.
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

// Whether the till gave the sale up: then it is never sent, it waits for its
// voiding. Nothing when its state cannot be read: the sale is not sent then
// either, and the failure is logged and its text given in `erro`, for the
// caller to report it as such.
std::optional<bool> Desistida(int codVen, QString& erro) {
    try {
        const QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        const bool desistida = VendaDesistida(db, codVen);
        t.Commit();
        return desistida;
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
        GravaLog(
            QStringLiteral("Venda %1 não enviada, situação não lida: %2").arg(codVen).arg(erro));
        return std::nullopt;
    }
}

// The seven status pictures: drawn here, as the window's own artwork.
QImage Icone(const QColor& cor, QChar letra) {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill the corners outside the circle would
    // show garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(cor);
    p.setPen(cor.darker(150));
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letra));
    return img;
}

QDate LeData(const QString& texto) {
    return QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TFrmGerenciador::TFrmGerenciador(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    // RegistraJanelasGerenciador creates this window on the stack; if Qt deleted it on closing, an
    // object that was never allocated with new would be freed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // 0 cancelled, 1 authorised, 2-5 spare shades, 6 contingency.
    Imagens.Add(Icone(QColor(200, 30, 30), u'C'));
    // The order of these Add calls fixes each picture's index, and the buttons below ask for 5, 1,
    // 0 and 6; inserting a picture in the middle would shift them.
    Imagens.Add(Icone(QColor(30, 150, 60), u'A'));
    Imagens.Add(Icone(QColor(90, 90, 90), u'?'));
    Imagens.Add(Icone(QColor(90, 90, 90), u'?'));
    Imagens.Add(Icone(QColor(90, 90, 90), u'?'));
    Imagens.Add(Icone(QColor(30, 90, 200), u'T'));
    Imagens.Add(Icone(QColor(230, 150, 20), u'O'));
    ui.Image2->setIcon(QIcon(QPixmap::fromImage(Imagens.Imagem(5))));
    ui.Image1->setIcon(QIcon(QPixmap::fromImage(Imagens.Imagem(1))));
    ui.Image3->setIcon(QIcon(QPixmap::fromImage(Imagens.Imagem(0))));
    ui.Image11->setIcon(QIcon(QPixmap::fromImage(Imagens.Imagem(6))));

    // The model comes before the column settings because hiding and sizing act on columns the view
    // already has.
    ui.DBGrid1->setModel(&QNFce);
    ui.DBGrid1->setColumnHidden(TModeloNFce::COD_VEN, true);
    ui.DBGrid1->setColumnHidden(TModeloNFce::NOME_TPV, true);
    ui.DBGrid1->setColumnHidden(TModeloNFce::NFCE_SERIE, true);
    ui.DBGrid1->verticalHeader()->hide();
    ui.DBGrid1->setColumnWidth(TModeloNFce::NFCE_NUM, 70);
    ui.DBGrid1->setColumnWidth(TModeloNFce::STATUS, 50);
    ui.DBGrid1->setColumnWidth(TModeloNFce::DATA_VEN, 90);
    ui.DBGrid1->setColumnWidth(TModeloNFce::NFCE_DATA_AUT, 140);
    ui.DBGrid1->setColumnWidth(TModeloNFce::NOME_CLI, 200);

    for (QAction* s : {ui.N1, ui.N2, ui.N3})
        s->setSeparator(true);
    PopupMenu1.addActions({ui.C1, ui.N1, ui.C2, ui.Z1, ui.N2, ui.R1, ui.N3, ui.E1});
    // A table view reports the point in the coordinates of its viewport, so the viewport, not the
    // grid, maps it to the screen; mapped by the grid, the menu would be off by the header.
    connect(ui.DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1.popup(ui.DBGrid1->viewport()->mapToGlobal(p)); });
    connect(ui.C1, &QAction::triggered, this, &TFrmGerenciador::C1Click);
    connect(ui.C2, &QAction::triggered, this, &TFrmGerenciador::C2Click);
    connect(ui.Z1, &QAction::triggered, this, &TFrmGerenciador::Z1Click);
    connect(ui.R1, &QAction::triggered, this, &TFrmGerenciador::R1Click);
    connect(ui.E1, &QAction::triggered, this, &TFrmGerenciador::E1Click);

    connect(ui.BtnOk, &QPushButton::clicked, this, &TFrmGerenciador::BtnOkClick);
    // activated, like the clicked signals below, fires on the user's action and not on
    // setCurrentIndex or setChecked. That is what lets FormShow and Preset set these widgets
    // without starting ComboChange or a second query.
    connect(ui.Combo, &QComboBox::activated, this, &TFrmGerenciador::ComboChange);
    connect(ui.Image2, &QToolButton::clicked, this, &TFrmGerenciador::Image2Click);
    connect(ui.Image1, &QToolButton::clicked, this, &TFrmGerenciador::Image1Click);
    connect(ui.Image3, &QToolButton::clicked, this, &TFrmGerenciador::Image3Click);
    connect(ui.Image11, &QToolButton::clicked, this, &TFrmGerenciador::Image11Click);
    connect(ui.rb_aut, &QRadioButton::clicked, this, &TFrmGerenciador::rb_autClick);
    connect(ui.rb_emi, &QRadioButton::clicked, this, &TFrmGerenciador::rb_emiClick);
    // textChanged also fires on setText, so the search is cleared when the program fills the dates
    // as well; FormShow does that before it lists.
    connect(ui.EdtDataIni, &QLineEdit::textChanged, ui.txt_busca, &QLineEdit::clear);
    connect(ui.EdtDataFin, &QLineEdit::textChanged, ui.txt_busca, &QLineEdit::clear);
    // textEdited is not emitted by setText, so turning the text to capitals does not call this
    // again. setText moves the cursor to the end, hence its position is saved and restored for
    // typing in the middle.
    connect(ui.txt_busca, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = ui.txt_busca->cursorPosition();
        ui.txt_busca->setText(t.toUpper());
        ui.txt_busca->setCursorPosition(pos);
    });
    connect(ui.DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmGerenciador::DBGrid1DblClick);
    connect(ui.cmd_suporte, &QPushButton::clicked, this, &TFrmGerenciador::cmd_suporteClick);
    connect(ui.cmd_sair_suporte, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_sair_suporteClick);
    connect(ui.cmd_comparar_xml, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_comparar_xmlClick);
    connect(ui.cmd_importar_xml, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_importar_xmlClick);
    connect(ui.cmd_consulta_webserver, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_consulta_webserverClick);
    connect(ui.cmd_valida_nfce, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_valida_nfceClick);
    connect(ui.cmd_enviar_pendentes, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_enviar_pendentesClick);
    connect(ui.cmd_imprimir_nfce, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_imprimir_nfceClick);
    connect(ui.img_open_xml, &QPushButton::clicked, this, &TFrmGerenciador::img_open_xmlClick);
    connect(ui.cmd_enviar_xml, &QPushButton::clicked, this, &TFrmGerenciador::cmd_enviar_xmlClick);
    connect(ui.cmd_enviar_xml_cont, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_enviar_xml_contClick);
    connect(ui.chk_gera_pdf, &QCheckBox::clicked, this, &TFrmGerenciador::chk_gera_pdfClick);
    connect(ui.cmd_consultar_pendentes, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_consultar_pendentesClick);
    connect(ui.cmd_consultar_nfce, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_consultar_nfceClick);
    connect(ui.cmd_atualiza_protocolo, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_atualiza_protocoloClick);
    connect(ui.cmd_cancela_nfce, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_cancela_nfceClick);
    connect(ui.cmd_inutilizar_nfce, &QPushButton::clicked, this,
            &TFrmGerenciador::cmd_inutilizar_nfceClick);

    for (QWidget* w : {static_cast<QWidget*>(ui.EdtDataIni), static_cast<QWidget*>(ui.EdtDataFin),
                       static_cast<QWidget*>(ui.Combo), static_cast<QWidget*>(ui.txt_busca)})
        w->installEventFilter(this);
    if (DM)
        DM->ScaleForm(this, false);
    // On any screen a column is at least as wide as its title, drawn bold
    // while its row is selected.
    const QHeaderView* titulos = ui.DBGrid1->horizontalHeader();
    QFont negrito = titulos->font();
    negrito.setBold(true);
    const QFontMetrics fm(negrito);
    const int margem = titulos->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titulos);
    // Widths only grow, and this runs after ScaleForm so that the scaled widths are the ones
    // compared. With a bold title 80 pixels wide and a margin of 4, the floor is 80 + 8 + 2 = 90;
    // a column at 50 becomes 90 unless the header's own hint is wider.
    for (int c = 0; c < QNFce.columnCount(); ++c)
        if (!ui.DBGrid1->isColumnHidden(c))
            ui.DBGrid1->setColumnWidth(
                c, std::max({ui.DBGrid1->columnWidth(c), titulos->sectionSizeHint(c),
                             fm.horizontalAdvance(
                                 QNFce.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                                 2 * margem + 2}));
}

TFrmGerenciador::~TFrmGerenciador() {
    if (FrmGerenciador == this)
        FrmGerenciador = nullptr;
}

// ---- Opening, closing, keys ------------------------------------------------------------

void TFrmGerenciador::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag makes FormShow run once per window, so a later show event does not reset the filter
    // the operator chose.
    if (!FMostrado) {
        FMostrado = true;
        FormShow();
    }
}

void TFrmGerenciador::done(int resultado) {
    // Accepting, rejecting and the window's close button all end in done(), so the list is emptied
    // whichever way the window closes.
    FormClose();
    QDialog::done(resultado);
}

void TFrmGerenciador::FormShow() {
    // 1.
    if (CodUsuario == ConfInstalacao::CodUsuarioSuporte()) {
        ui.cmd_atualiza_protocolo->setVisible(true);
        ui.cmd_suporte->setVisible(true);
        ui.N1->setVisible(true);
        ui.E1->setVisible(true);
        ui.Z1->setVisible(true);
        if (RecuperaXML &&
            Pergunta(QStringLiteral("Atenção: Modo Recupera XML deve ser desativado para enviar ou "
                                    "consultar NFC-e!\r\rDeseja desativar Modo Recupera XML?"),
                     QStringLiteral("Modo Recupera XML")))
            RecuperaXML = false;
    }
    // 2.
    if (CertificadoVencido)
        for (QPushButton* b :
             {ui.cmd_consulta_webserver, ui.cmd_enviar_pendentes, ui.cmd_consultar_pendentes,
              ui.cmd_consultar_nfce, ui.cmd_inutilizar_nfce, ui.cmd_cancela_nfce,
              ui.cmd_valida_nfce, ui.cmd_atualiza_protocolo})
            b->setEnabled(false);
    // 3.
    const QDate hoje = velk::Hoje();
    ui.EdtDataIni->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    ui.EdtDataFin->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    ui.Combo->setCurrentIndex(int(TFiltroNFce::Todas));
    try {
        DM->ConfiguraNFCe();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Gerenciador de NFC-e, configuração: ") +
                 QString::fromUtf8(e.what()));
    }
    // 4.
    const QDate mesAnterior = QDate(hoje.year(), hoje.month(), 1).addMonths(-1);
    // 15 January 2025 becomes 1 January 2025 and then 1 December 2024, so the change of year needs
    // no special case.
    ui.dtp_mes->setDate(mesAnterior);
    // 5.
    if (FrmVendasCaixa && !FrmVendasCaixa->AvisoNotasPendentes.isEmpty()) {
        // With contingency notes pending, the window opens on them. The widgets must be set before
        // step 6, since BtnOkClick reads the filter from them.
        ui.rb_emi->setChecked(true);
        ui.Combo->setCurrentIndex(int(TFiltroNFce::Contingencia));
        HabilitaPeriodo(false);
    }
    // 6.
    BtnOkClick();
    ui.txt_busca->setFocus();
}

void TFrmGerenciador::FormClose() {
    // The list is held in memory; nothing stays open in the database.
    QNFce.Define({});
}

bool TFrmGerenciador::eventFilter(QObject* alvo, QEvent* evento) {
    // Returning true keeps the key from the field, so an Enter handled here does not also act on
    // the widget or the dialog.
    if (evento->type() == QEvent::KeyPress &&
        FormKeyDown(alvo, static_cast<QKeyEvent*>(evento)->key()))
        return true;
    return QDialog::eventFilter(alvo, evento);
}

// Enter walks from the first date to the second, then to the filter and the OK button; in the
// search it lists at once and selects the text so the next typing replaces it. Any other key
// except Esc, or any other object, is reported as not handled and goes its normal way.
bool TFrmGerenciador::FormKeyDown(QObject* alvo, int Key) {
    if (Key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return false;
    if (alvo == ui.EdtDataIni) {
        ui.txt_busca->clear();
        ui.EdtDataFin->setFocus();
    } else if (alvo == ui.EdtDataFin) {
        ui.txt_busca->clear();
        ui.Combo->setFocus();
    } else if (alvo == ui.Combo) {
        ui.BtnOk->setFocus();
    } else if (alvo == ui.txt_busca) {
        BtnOkClick();
        ui.txt_busca->selectAll();
    } else {
        return false;
    }
    return true;
}

// ---- The list -------------------------------------------------------------------------

void TFrmGerenciador::BtnOkClick() {
    TConsultaNFce c;
    c.Busca = ui.txt_busca->text();
    c.DataIni = LeData(ui.EdtDataIni->text());
    c.DataFin = LeData(ui.EdtDataFin->text());
    c.PorAutorizacao = ui.rb_aut->isChecked();
    // A combo without a selection has index -1; qMax turns it into 0 rather than cast -1 to the
    // enum.
    c.Filtro = static_cast<TFiltroNFce>(qMax(0, ui.Combo->currentIndex()));
    c.CodEmpresa = CodEmpresa;
    c.Serie = SerieNFCe;
    c.Hoje = velk::Hoje();
    // Cancelled and contingency lists, and a search by text, are allowed to run with unreadable
    // dates; the rest need both dates valid and stop with a message.
    const bool periodoDasDatas =
        c.Filtro != TFiltroNFce::Canceladas && c.Filtro != TFiltroNFce::Contingencia;
    if (c.Busca.isEmpty() && periodoDasDatas && (!c.DataIni.isValid() || !c.DataFin.isValid())) {
        MostraMensagem(QStringLiteral("Data inválida, verifique o período!"), kCaptionVELK,
                       QStringLiteral("INFO"));
        return;
    }
    try {
        const QSqlDatabase db = DM->IBDatabase.Banco();
        QNFce.Define(ListaNFce(db, c));
        ui.lbl_count->setText(QString::number(QNFce.rowCount()));
        if (QNFce.rowCount() > 0)
            ui.DBGrid1->selectRow(0);
        // The total always reads the two date edits.
        if (!c.DataIni.isValid() || !c.DataFin.isValid())
            c.DataIni = c.DataFin = c.Hoje;
        // Both dates have become today if either was invalid, because the total is queried in each
        // case. That happens only with a search text or a list not bound to the dates, as other
        // queries with a bad date returned above.
        ui.txt_total_nfce->setText(TotalAutorizadas(db, c));
    } catch (const std::exception& e) {
        // The list keeps its rows; the failure goes to the log only.
        GravaLog(QStringLiteral("Gerenciador de NFC-e, lista: ") + QString::fromUtf8(e.what()));
    }
}

// Null only when the list is empty; without a current cell the first row is taken. The pointer
// leads into QNFce's own rows, so it has to be fetched again after Define or Substitui, or the row
// copied beforehand.
const TLinhaNFce* TFrmGerenciador::Atual() const {
    if (QNFce.rowCount() == 0)
        return nullptr;
    const QModelIndex i = ui.DBGrid1->currentIndex();
    const int linha = i.isValid() ? i.row() : 0;
    return &QNFce.Linhas()[linha];
}

void TFrmGerenciador::AtualizaLinhaAtual() {
    const TLinhaNFce* l = Atual();
    if (!l)
        return;
    try {
        // Refreshes one row without rerunning the filter. When the sale is no longer found, or the
        // read fails, the old row stays.
        if (auto nova = LeLinhaNFce(DM->IBDatabase.Banco(), l->COD_VEN))
            QNFce.Substitui(
                ui.DBGrid1->currentIndex().isValid() ? ui.DBGrid1->currentIndex().row() : 0, *nova);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Gerenciador de NFC-e, linha: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmGerenciador::HabilitaPeriodo(bool sim) {
    ui.gbPeriodo->setEnabled(sim);
    ui.EdtDataIni->setEnabled(sim);
    ui.EdtDataFin->setEnabled(sim);
}

// The four picture buttons and four of the combo's choices pass here. The widgets are changed
// first and BtnOkClick runs last, because it reads them all; running it earlier would list a mix
// of the old and new filter.
void TFrmGerenciador::Preset(bool autorizacao, TFiltroNFce filtro, bool periodo) {
    ui.txt_busca->clear();
    (autorizacao ? ui.rb_aut : ui.rb_emi)->setChecked(true);
    ui.Combo->setCurrentIndex(int(filtro));
    HabilitaPeriodo(periodo);
    BtnOkClick();
}

void TFrmGerenciador::ComboChange() {
    switch (static_cast<TFiltroNFce>(ui.Combo->currentIndex())) {
    case TFiltroNFce::Todas:
        Preset(false, TFiltroNFce::Todas, true);
        break;
    case TFiltroNFce::Canceladas:
        Preset(true, TFiltroNFce::Canceladas, false);
        break;
    case TFiltroNFce::Contingencia:
        Preset(false, TFiltroNFce::Contingencia, false);
        break;
    case TFiltroNFce::Enviadas:
        Preset(true, TFiltroNFce::Enviadas, true);
        break;
    case TFiltroNFce::Autorizadas:
        // Unlike the other choices, this one leaves dates and radio buttons as they are and does
        // not query: the list changes at the next BtnOkClick.
        ui.txt_busca->clear();
        break;
    }
}

void TFrmGerenciador::Image2Click() {
    Preset(false, TFiltroNFce::Todas, true);
}

void TFrmGerenciador::Image1Click() {
    Preset(true, TFiltroNFce::Enviadas, true);
}

void TFrmGerenciador::Image3Click() {
    Preset(true, TFiltroNFce::Canceladas, false);
}

void TFrmGerenciador::Image11Click() {
    Preset(false, TFiltroNFce::Contingencia, false);
}

void TFrmGerenciador::rb_autClick() {
    ui.txt_busca->clear();
    BtnOkClick();
}

void TFrmGerenciador::rb_emiClick() {
    ui.txt_busca->clear();
    BtnOkClick();
}

void TFrmGerenciador::DBGrid1DblClick() {
    // click() does nothing on a disabled button, so a double click obeys the same state as the
    // button.
    ui.cmd_imprimir_nfce->click();
}

void TFrmGerenciador::cmd_suporteClick() {
    ui.gb_suporte->setVisible(true);
}

void TFrmGerenciador::cmd_sair_suporteClick() {
    ui.gb_suporte->setVisible(false);
}

// ---- Sending ---------------------------------------------------------------------------

void TFrmGerenciador::cmd_consulta_webserverClick() {
    const QString titulo = QStringLiteral("Status WebService");
    try {
        DM->ConfiguraNFCe();
        velk::TNFeStatusServico& status = DM->NFCe.WebServices().StatusServico();
        status.Executar();
        MostraMensagem(QStringLiteral("Status NFC-e : ") + status.Msg() + u'(' +
                           QString::number(status.cStat()) + u')',
                       titulo, QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("ERRO NFC-e: ") + QString::fromUtf8(e.what()), titulo,
                       QStringLiteral("ERRO"));
    }
}

// A consultation reads the authority, not the stored files: the operator
// leaves the recover-XML mode first, or the consultation does not run.
bool TFrmGerenciador::SaiDoRecuperaXMLParaConsultar() {
    if (!RecuperaXML)
        return true;
    if (!Pergunta(QStringLiteral("Atenção: Modo Recupera XML deve ser desativado para consultar "
                                 "NFC-e!\r\rDeseja desativar Modo Recupera XML?"),
                  QStringLiteral("Modo Recupera XML")))
        return false;
    // The flag belongs to the whole program: once the operator agrees, the mode stays off after
    // this consultation.
    RecuperaXML = false;
    return true;
}

// Sends the selected sale again after a chain of refusals, ordered so that settled states come
// first: voided, cancelled, given up, already authorised. Only then come the question about old
// contingency notes and the check for a rejection that needs correcting, which uses a freshly read
// row. ChamaEmiteNFCe is reached only when each of them lets the sale pass.
void TFrmGerenciador::cmd_valida_nfceClick() {
    const QString info = QStringLiteral("INFO");
    const TLinhaNFce* l = Atual();
    // 1.
    if (!l) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada!"), kCaptionVELK, info);
        return;
    }
    // 2.
    if (!SaiDoRecuperaXMLParaConsultar())
        return;
    // 3.
    if (l->NFCE_CSTAT == 206 || l->NFCE_CSTAT == 563) {
        MostraMensagem(QStringLiteral("NFC-e Inutilizada!"), kCaptionVELK, info);
        return;
    }
    if (l->NFCE_CSTAT == 101 || l->NFCE_CSTAT == 218) {
        MostraMensagem(QStringLiteral("NFC-e Cancelada!"), kCaptionVELK, info);
        return;
    }
    QString erro;
    const std::optional<bool> desistida = Desistida(l->COD_VEN, erro);
    // An unreadable state is not taken as "not given up": the sale stays unsent and the reason is
    // shown.
    if (!desistida) {
        MostraMensagem(QStringLiteral("Erro ao ler a situação da NFC-e %1, não enviada!\r\r")
                               .arg(l->NFCE_NUM) +
                           erro,
                       kCaptionVELK, QStringLiteral("ERRO"));
        return;
    }
    if (*desistida) {
        MostraMensagem(QStringLiteral("NFC-e não emitida, pendente de inutilização!"), kCaptionVELK,
                       info);
        return;
    }
    // 4.
    if (l->OFFLINE == 0 && !l->NFCE_PROTOCOLO.trimmed().isEmpty()) {
        MostraMensagem(QStringLiteral("NFC-e já Autorizada!"), kCaptionVELK, info);
        return;
    }
    // 5.
    if (l->OFFLINE == 1 && l->DATA_VEN < velk::Hoje().addDays(-8) &&
        !Pergunta(
            QStringLiteral(
                "NFC-e emitida a mais de 7 dias, deve ser Inutilizada e refeita caso "
                "necessário!\r\rCONFAZ - AJUSTE SINIEF 19/16, DE 9 DE DEZEMBRO DE 2016.\r\ra) "
                "para o inciso I do caput, até o primeiro dia útil subsequente contado a "
                "partir de sua emissão;\rb) para o inciso III do caput, até cento e sessenta "
                "oito horas contadas a partir de sua emissão.\r\rDeseja enviar esta NFC-e "
                "mesmo assim?"),
            QStringLiteral("Enviar NFC-e?")))
        return;
    // 6.
    AtualizaLinhaAtual();
    // The refresh may have replaced the row l pointed to, and the status and correction flag
    // tested below must be the current ones. codVen is then copied so that nothing after the send
    // depends on the list.
    l = Atual();
    const int codVen = l->COD_VEN;
    // 7. Rejections that may go again without a correction in the back office.
    //    204 is no rejection: the authority holds the document under its own
    //    key, and the resend settles the sale by consulting it.
    static const QList<int> semCorrecao{204, 214, 215, 217, 230, 252, 391,  395,
                                        537, 564, 685, 865, 866, 869, 526,  531,
                                        539, 629, 704, 752, 778, 878, 1080, 1085};
    const int cstat = l->NFCE_CSTAT;
    // Example: a sale without protocol at status 225 stops here unless NFCE_CORRIGIDA is "S"; one
    // at 204 passes because it is in the list, and one at 999 or at a value below 202 passes as
    // well.
    if (l->NFCE_PROTOCOLO.trimmed().isEmpty() && cstat != 999 && cstat >= 202 &&
        !semCorrecao.contains(cstat) && l->NFCE_CORRIGIDA != QLatin1String("S")) {
        MostraMensagem(
            QStringLiteral(
                "NFC-e deve ser corrigida no VELK para continuar!\r\rComo corrigir: \r\rPasso 1: "
                "Acesse o VELK com sua senha.\rPasso 2: Clique no menu: Movimentação > Manutenção "
                "de NFC-e.\rPasso 3: Clique no botão: Buscar e selecione a NFC-e que deseja "
                "corrigir.\rPasso 4: Faça a correção necessária utilizando a lista e o botão na "
                "parte inferior da tela.\rPasso 5: Clique no botão: Confirmar Correção da "
                "Nota.\r\rTente Reenviar a NFC-e novamente!"),
            QStringLiteral("Gerenciador de NFC-e"), info);
        return;
    }
    // 8. The send goes on whatever happens here; the failure is logged.
    if (cstat == 869) {
        try {
            ZeraTroco(DM->IBDatabase.Banco(), codVen);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao zerar troco da venda %1 antes do reenvio: %2")
                         .arg(codVen)
                         .arg(QString::fromUtf8(e.what())));
        }
    }
    // 9.
    EmissaoSilenciosa = false;
    // The result is not used: AvisaEnvioAutorizado reads the sale again and announces an
    // authorisation only when the database holds one.
    ChamaEmiteNFCe(codVen, true);
    // A receipt the till could not print is printed once it stands.
    DM->ImprimeReciboDevido(codVen);
    AvisaEnvioAutorizado(codVen);
    BtnOkClick();
}

// Authorised means OFFLINE 0 together with a protocol that is not blank. Anything else, a sale not
// found or a failed read included, ends without a message.
void TFrmGerenciador::AvisaEnvioAutorizado(int codVen) {
    // A refusal was already shown by the send; an authorisation is said here.
    std::optional<TLinhaNFce> l;
    try {
        l = LeLinhaNFce(DM->IBDatabase.Banco(), codVen);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Gerenciador de NFC-e, linha: ") + QString::fromUtf8(e.what()));
    }
    if (!l || l->OFFLINE != 0 || l->NFCE_PROTOCOLO.trimmed().isEmpty())
        return;
    MostraMensagem(QStringLiteral("NFC-e %1 série %2 enviada e autorizada!\r\rProtocolo: %3")
                       .arg(l->NFCE_NUM)
                       .arg(l->NFCE_SERIE)
                       .arg(l->NFCE_PROTOCOLO.trimmed()),
                   kCaptionVELK, QStringLiteral("INFO"));
}

// Works on the rows currently listed, whatever filter produced them, and tries those in
// contingency or marked as corrected. The flags raised in step 2 are program-wide and are lowered
// in step 5, before the closing message, so that they do not carry over to later single sends.
void TFrmGerenciador::cmd_enviar_pendentesClick() {
    // 1.
    if (QNFce.rowCount() == 0) {
        MostraMensagem(QStringLiteral("Nenhuma nota encontrada para envio!"), TituloVELK(),
                       QStringLiteral("INFO"));
        return;
    }
    // 2.
    CancelaComunicacao = false;
    SemImpressaoLote = true;
    EmissaoSilenciosa = true;
    QStringList naoEnviadas;
    // 3. The list is copied: a send may rerun nothing here, but keep the rows fixed.
    const QList<TLinhaNFce> linhas = QNFce.Linhas();
    for (const TLinhaNFce& l : linhas) {
        if (l.OFFLINE == 1 || l.NFCE_CORRIGIDA == QLatin1String("S")) {
            // A sale whose state cannot be read is not sent, and says so.
            QString erro;
            // Three outcomes: a state that cannot be read puts the number on the list without
            // sending; a sale given up is neither sent nor listed; the rest are sent, and listed
            // when ChamaEmiteNFCe returns false. The order of the && terms is what keeps a
            // given-up sale from being sent.
            const std::optional<bool> desistida = Desistida(l.COD_VEN, erro);
            if (!desistida || (!*desistida && !ChamaEmiteNFCe(l.COD_VEN, true)))
                naoEnviadas << QString::number(l.NFCE_NUM);
            else
                // The batch prints nothing but a receipt the till could not
                // print, once it stands.
                DM->ImprimeReciboDevido(l.COD_VEN);
        }
        // The loop blocks normal event handling, so without this call a click in the status window
        // would wait for the end of the batch. CancelaComunicacao is tested right after it,
        // between two sales, so the sale in hand is finished first.
        QCoreApplication::processEvents();
        if (TfrmStatus* s = DM->JanelaStatus())
            s->lblCancelar()->setVisible(true);
        if (CancelaComunicacao)
            break;
    }
    // 4. Twelve numbers a line.
    QString lista;
    // With 13 numbers, index 12 gives 12 % 12 = 0 and the thirteenth starts a new line; index 0 is
    // left out so the text does not begin with a separator.
    for (int i = 0; i < naoEnviadas.size(); ++i) {
        if (i > 0)
            lista += i % 12 == 0 ? QStringLiteral("\r") : QStringLiteral(", ");
        lista += naoEnviadas[i];
    }
    // 5.
    SemImpressaoLote = false;
    EmissaoSilenciosa = false;
    if (TfrmStatus* s = DM->JanelaStatus())
        s->lblCancelar()->setVisible(false);
    // 6.
    MostraMensagem(lista.isEmpty() ? QStringLiteral("Todas as notas elegíveis enviadas!")
                                   : QStringLiteral("Nota(s) não enviada(s): \r\r") + lista,
                   kCaptionVELK, QStringLiteral("INFO"));
    BtnOkClick();
}

// ---- Reprint and stored XML --------------------------------------------------------------

QString TFrmGerenciador::ArquivoNFe(const QDateTime& data, const QString& chave) {
    // The folder comes from the library's settings for the date, company and model 65, and the
    // file is named by the key; callers load the settings with ConfiguraNFCe first. The same key
    // can lead to different folders for different dates, which is why a reprint tries two.
    return velk::MapeiaCaminho(
               DM->NFCe.Configuracoes().Arquivos().GetPathNFe(data, CNPJEmitente, QString(), 65)) +
           u'/' + chave.trimmed() + QStringLiteral("-nfe.xml");
}

void TFrmGerenciador::ImprimeArquivo(const TLinhaNFce& linha, const QString& arquivo) {
    // Emptied first so that the file loaded next is the only document the library holds when it
    // prints.
    DM->NFCe.NotasFiscais().Clear();
    try {
        DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            (QStringLiteral("Arquivo XML vazio ou corrompido, verifique!\r\r") + arquivo +
             QStringLiteral("\r\r") + QString::fromUtf8(e.what()))
                .toStdString());
    }
    // A load that throws nothing may still have brought no document; the count catches that before
    // printing starts.
    if (DM->NFCe.NotasFiscais().Count() == 0)
        throw std::runtime_error(
            (QStringLiteral("Arquivo XML vazio ou corrompido, verifique!\r\r") + arquivo +
             QStringLiteral("\r\r"))
                .toStdString());
    struct Previa {
        // The destructor turns the preview off on each way out, also when printing throws, so the
        // setting does not stay on for the next receipt.
        ~Previa() { DM->DANFce.SetMostraPreview(false); }
    } previa;
    DM->DANFce.SetMostraPreview(true);
    if (linha.NFCE_CANCELADA == QLatin1String("S"))
        DM->DANFce.ImprimirDANFECancelado();
    else
        DM->DANFce.ImprimirDANFE();
}

void TFrmGerenciador::cmd_imprimir_nfceClick() {
    const QString info = QStringLiteral("INFO");
    const TLinhaNFce* atual = Atual();
    // 1.
    if (!atual) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada!"), kCaptionVELK, info);
        return;
    }
    // A copy, because messages, printing and XML recovery run before the last use of the row and
    // the list may change meanwhile.
    const TLinhaNFce l = *atual;
    if (l.NFCE_CSTAT == 206) {
        MostraMensagem(QStringLiteral("NFC-e Inutilizada!"), kCaptionVELK, info);
        return;
    }
    try {
        // 2.
        DM->ConfiguraNFCe();
        if (l.CHAVE_NFCE.isEmpty())
            return;
        // 3.
        const QString primeiro = ArquivoNFe(l.DATA_VEN.startOfDay(), l.CHAVE_NFCE);
        // A sale made on the 31st and authorised on the 1st may be filed under either date, so
        // both are tried.
        const QString segundo = ArquivoNFe(l.NFCE_DATA_AUT, l.CHAVE_NFCE);
        // If neither file exists this is already the second path, and RecuperaXMLBanco writes to
        // that same path from NFCE_DATA_AUT, so arquivo needs no change after a recovery.
        QString arquivo = QFile::exists(primeiro) ? primeiro : segundo;
        // 4.
        if (!QFile::exists(primeiro) && !QFile::exists(segundo) &&
            !RecuperaXMLBanco(l, l.NFCE_CANCELADA)) {
            if (l.NFCE_CSTAT == 102)
                MostraMensagem(QStringLiteral("NFC-e Inutilizada!\r\rArquivo XML não existe!"),
                               kCaptionVELK, info);
            else
                MostraMensagem(QStringLiteral("Arquivo XML não encontrado!\r") + segundo,
                               QStringLiteral("Gerenciador NFC-e"), info);
            return;
        }
        // 5.
        ImprimeArquivo(l, arquivo);
        // The customer has the receipt now: a start does not print it again.
        QSqlDatabase db = DM->IBDatabase.Banco();
        db.commit();
        // Reached only when printing did not throw; a failed print leaves the receipt unmarked.
        // The commit before it ends what the connection had open.
        MarcaDANFEImpresso(db, l.COD_VEN);
    } catch (const std::exception& e) {
        // 6.
        MostraMensagem(QString::fromUtf8(e.what()), TituloAplicacao(), QStringLiteral("ERRO"));
    }
}

bool TFrmGerenciador::RecuperaXMLBanco(int Numero, const QString& Cancelada) {
    const TLinhaNFce* l = Atual();
    if (!l)
        return false;
    TLinhaNFce linha = *l;
    // Only the number is replaced; the date and key that name the file remain those of the current
    // row.
    linha.NFCE_NUM = Numero;
    return RecuperaXMLBanco(linha, Cancelada);
}

bool TFrmGerenciador::RecuperaXMLBanco(const TLinhaNFce& linha, const QString& Cancelada) {
    try {
        // 1. Only this company's receipt: another company may use the same
        //    number and series.
        const std::optional<QByteArray> xml =
            XMLBanco(DM->IBDatabase.Banco(), linha.NFCE_NUM, SerieNFCe, CodEmpresa);
        // False stands both for nothing stored and for a failure, and only the failure is logged;
        // callers cannot tell the two apart.
        if (!xml)
            return false;
        // 2, 3. The stored text is the receipt itself, so it is written under
        //       the receipt's own names (a cancelled one also as its document
        //       file), never under the event's name.
        const QString arquivo = ArquivoNFe(linha.NFCE_DATA_AUT, linha.CHAVE_NFCE);
        QStringList destinos{arquivo};
        // "-nfe.xml" has 8 characters, so cutting the last 8 leaves folder and key, and the second
        // name ends in "-NFeDFe.xml".
        if (Cancelada == QLatin1String("S"))
            destinos << QString(arquivo).replace(arquivo.size() - 8, 8,
                                                 QStringLiteral("-NFeDFe.xml"));
        for (const QString& destino : destinos) {
            QString erro;
            if (!velk::GravaArquivoAtomico(destino, *xml, &erro))
                throw std::runtime_error(erro.toStdString());
        }
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao restaurar XML da NFC-e %1: %2")
                     .arg(linha.NFCE_NUM)
                     .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void TFrmGerenciador::C1Click() {
    const TLinhaNFce* l = Atual();
    if (!l)
        return;
    QGuiApplication::clipboard()->setText(l->CHAVE_NFCE.trimmed());
    QMessageBox caixa(QMessageBox::Information, windowTitle(), QStringLiteral("Chave copiada!"),
                      QMessageBox::Ok);
    velk::ExecModal(caixa);
}

void TFrmGerenciador::img_open_xmlClick() {
    // PastaPrograma() must end with a separator, since "XMLs" is joined to it directly. The
    // company's own folder is opened when it exists, otherwise the common one.
    const QString base = velk::PastaPrograma() + QStringLiteral("XMLs");
    const QString daEmpresa = base + u'/' + CNPJEmitente;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(daEmpresa).exists() ? daEmpresa : base));
}

// ---- Support tools --------------------------------------------------------------------------

bool TFrmGerenciador::SuporteOuRecusa() {
    // The support handlers call this themselves before touching a sale, so the rule holds whatever
    // the menu shows; they test it before the selection, so a refused user gets the message even
    // with no row.
    if (CodUsuario == ConfInstalacao::CodUsuarioSuporte())
        return true;
    MostraMensagem(QStringLiteral("Operação não permitida!"), TituloAplicacao(),
                   QStringLiteral("ERRO"));
    return false;
}

void TFrmGerenciador::C2Click() {
    const TLinhaNFce* l = Atual();
    if (!SuporteOuRecusa() || !l)
        return;
    if (!Pergunta(
            QStringLiteral("Confirma definir NFC-e %1 como Não Autorizada ?").arg(l->NFCE_NUM),
            QStringLiteral("Não Autorizada?")))
        return;
    try {
        DefineNaoAutorizada(DM->IBDatabase.Banco(), l->COD_VEN);
        MostraMensagem(QStringLiteral("NFC-e definida como Não Autorizada com Sucesso!"),
                       TituloAplicacao(), QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("Erro ao definir NFC-e como Não Autorizada!\r\r") +
                           QString::fromUtf8(e.what()),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    // The row is refreshed on its own first because BtnOkClick can return without listing, on an
    // invalid date for instance; the change is then still visible.
    AtualizaLinhaAtual();
    BtnOkClick();
}

void TFrmGerenciador::Z1Click() {
    const TLinhaNFce* l = Atual();
    if (!SuporteOuRecusa() || !l)
        return;
    if (!Pergunta(QStringLiteral("Confirma Zerar Troco da NFC-e %1 ?").arg(l->NFCE_NUM),
                  QStringLiteral("Zerar Troco?")))
        return;
    try {
        ZeraTroco(DM->IBDatabase.Banco(), l->COD_VEN);
        MostraMensagem(QStringLiteral("Troco Zerado com Sucesso!"), TituloAplicacao(),
                       QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("Erro ao Zerar Troco!\r\r") + QString::fromUtf8(e.what()),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    AtualizaLinhaAtual();
    BtnOkClick();
}

void TFrmGerenciador::R1Click() {
    const TLinhaNFce* atual = Atual();
    if (!SuporteOuRecusa() || !atual)
        return;
    const TLinhaNFce l = *atual;
    if (!Pergunta(QStringLiteral("Confirma Restauração do XML do banco de dados da NFC-e %1 ?")
                          .arg(l.NFCE_NUM) +
                      QStringLiteral("\r\rEsta ação não pode ser desfeita ou cancelada!"),
                  QStringLiteral("Restaurar XML do Banco de dados?")))
        return;
    try {
        // ConfiguraNFCe settles the folders both for the writing and for the path in the message.
        // Passing "N" below makes RecuperaXMLBanco write only the "-nfe.xml" file, even for a
        // cancelled receipt; on success the row goes on to the reprint.
        DM->ConfiguraNFCe();
        // The file on disk may be the only copy: it is replaced only by a
        // stored receipt, and then by a rename.
        if (!RecuperaXMLBanco(l, QStringLiteral("N")))
            MostraMensagem(QStringLiteral("Arquivo XML não encontrado no banco de dados!\r") +
                               ArquivoNFe(l.NFCE_DATA_AUT, l.CHAVE_NFCE),
                           QStringLiteral("Gerenciador NFC-e"), QStringLiteral("INFO"));
        else
            cmd_imprimir_nfceClick();
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("Erro ao excluir XML!\r\r") + QString::fromUtf8(e.what()),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    AtualizaLinhaAtual();
    BtnOkClick();
}

void TFrmGerenciador::E1Click() {
    const TLinhaNFce* atual = Atual();
    if (!SuporteOuRecusa() || !atual)
        return;
    const TLinhaNFce l = *atual;
    if (!Pergunta(QStringLiteral("Confirma exclusão da NFC-e %1 ?").arg(l.NFCE_NUM) +
                      QStringLiteral("\r\rEsta ação não pode ser desfeita ou cancelada!"),
                  QStringLiteral("Excluir NFC-e?")))
        return;
    // excluida ties the two steps: the XML is removed only once the sale is gone from the
    // database, so a failed exclusion keeps its file.
    bool excluida = false;
    try {
        ExcluiVenda(DM->IBDatabase.Banco(), l.COD_VEN);
        excluida = true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao excluir a NFC-e %1 (venda %2): %3")
                     .arg(l.NFCE_NUM)
                     .arg(l.COD_VEN)
                     .arg(QString::fromUtf8(e.what())));
    }
    if (excluida) {
        try {
            DM->ConfiguraNFCe();
            const QString arquivo = ArquivoNFe(l.NFCE_DATA_AUT, l.CHAVE_NFCE);
            // A missing file is no error. One that cannot be removed is reported, but the sale
            // stays deleted.
            if (QFile::exists(arquivo) && !QFile::remove(arquivo))
                throw std::runtime_error(QFile(arquivo).errorString().toStdString());
        } catch (const std::exception& e) {
            MostraMensagem(QStringLiteral("Erro ao excluir XML!\r\r") + QString::fromUtf8(e.what()),
                           TituloVELK(), QStringLiteral("ERRO"));
        }
    }
    BtnOkClick();
}

void TFrmGerenciador::cmd_comparar_xmlClick() {
    ui.gb_suporte->setVisible(false);
    const velk::ResultadoProcesso r = velk::IniciaPrograma(QStringLiteral("Brindor.exe"), {});
    if (!r.iniciado)
        GravaLog(QStringLiteral("Brindor não iniciou: ") + r.erro);
}

void TFrmGerenciador::cmd_importar_xmlClick() {
    ui.gb_suporte->setVisible(false);
    AbreJanela(QStringLiteral("TfrmImportaXML"));
    BtnOkClick();
}

// ---- Registration -----------------------------------------------------------------------------

void RegistraJanelasGerenciador() {
    RegistraJanelaImportaXML();
    RegistraInutilizacaoNFCe();
    RegistraJanela(QStringLiteral("TFrmGerenciador"), [](int) {
        TFrmGerenciador janela;
        // FrmGerenciador points to a stack object, so it is valid only while ExecModal runs and is
        // cleared before the window is destroyed; code that uses it must test it for null.
        FrmGerenciador = &janela;
        const int r = velk::ExecModal(janela);
        FrmGerenciador = nullptr;
        return r;
    });
}

std::optional<QString> PerguntaTexto(const QString& titulo, const QString& rotulo,
                                     const QString& inicial) {
    QInputDialog caixa;
    caixa.setWindowTitle(titulo);
    caixa.setLabelText(rotulo);
    caixa.setInputMode(QInputDialog::TextInput);
    caixa.setTextValue(inicial);
    // The field is as wide as its proposed text and a few letters more, so
    // the text is read whole before it is confirmed or changed.
    if (auto* campo = caixa.findChild<QLineEdit*>()) {
        const QFontMetrics fm(campo->font());
        const int moldura = campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2;
        // With a text and four letters measuring 248 pixels and a frame of 2 on each side, the
        // minimum is 248 + 4 + 8 = 260.
        campo->setMinimumWidth(fm.horizontalAdvance(inicial + QStringLiteral("MMMM")) + moldura +
                               8);
    }
    // Nothing means cancelled; an empty string means OK was pressed on an empty field, so callers
    // can tell them apart.
    if (velk::ExecModal(caixa) != QDialog::Accepted)
        return std::nullopt;
    return caixa.textValue();
}
