/*
 * Runs the settings window of a sales terminal. Showing it fills the choice lists and then loads
 * CONF.INI, the PARAMETROS, CAIXA and EMPRESA rows and the payment forms into the widgets; the
 * lists must be filled first, because several columns store only a position in them. Saving goes
 * the other way: the widgets are gathered into locals, written to the three tables in one
 * transaction, copied to the program-wide settings, and CONF.INI is written last. Payment forms
 * and the scale test stand apart from that: their buttons act at once, with their own transactions
 * or with the scale object the window owns. Leaving the dialog releases the scale.
 */
#include "UParametros.h"

#include "UBanco.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UFisDFeSSL.h"
#include "UFisNFeConversao.h"
#include "UFisPosPrinter.h"
#include "ULog.h"
#include "UModal.h"
#include "URestruturaBanco.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPixmap>
#include <QPrinterInfo>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidgetItem>
#include <cmath>
#include <iterator>

namespace {

// The bytes of what() are read as UTF-8, so accented messages reach the log and the message window
// intact.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// N is deduced from the array itself, so the list length cannot drift from the table; a plain
// pointer would not compile here. Latin-1 is enough because the names are plain ASCII.
template <std::size_t N> QStringList Lista(const char* const (&nomes)[N]) {
    QStringList r;
    for (const char* n : nomes)
        r << QString::fromLatin1(n);
    return r;
}

// The lists must follow the enumerations: a value added there shows up here.
const char* const NomesTipoSSL[] = {"LT_all",     "LT_SSLv2",   "LT_SSLv3",   "LT_TLSv1",
                                    "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3", "LT_SSHv2"};
// The position in the list is the enumeration value, and that number is what goes to the database.
// With 8 names LT_SSHv2 must be 7, or the build stops. Only the count is compared, so the order of
// the names has to be kept by hand; the same holds for the tables below.
static_assert(std::size(NomesTipoSSL) == velk::LT_SSHv2 + 1);
const char* const NomesCryptLib[] = {"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt",
                                     "cryCNGCrypt"};
static_assert(std::size(NomesCryptLib) == velk::cryCNGCrypt + 1);
const char* const NomesHttpLib[] = {"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL",
                                    "httpIndy"};
static_assert(std::size(NomesHttpLib) == velk::httpIndy + 1);
const char* const NomesLib[] = {"libNone",     "libOpenSSL", "libCapicom", "libCapicomDelphiSoap",
                                "libWinCrypt", "libCustom"};
static_assert(std::size(NomesLib) == velk::libCustom + 1);
const char* const NomesXmlSignLib[] = {"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom",
                                       "xsLibXml2"};
static_assert(std::size(NomesXmlSignLib) == velk::xsLibXml2 + 1);
const char* const NomesVersoesDF[] = {"ve200", "ve300", "ve310", "ve400"};
// Four names, so ve400 is 3. That is the 3 CarregaDados and cmd_gravarClick fall back to when no
// layout version is known.
static_assert(std::size(NomesVersoesDF) == velk::ve400 + 1);
const char* const NomesVersoesQrCode[] = {"veqr000", "veqr100", "veqr200", "veqr300"};
static_assert(std::size(NomesVersoesQrCode) == velk::veqr300 + 1);

// Saved as the copy folder when copying XMLs is switched off, in place of whatever the disabled
// field shows.
const QString LocalXMLPadrao = QStringLiteral("C:\\VELKFRENTE\\XMLs\\AUTORIZADOS");

// A value of a row read with "SELECT *": null when the column does not exist.
QVariant Campo(const TLinhasSql& q, const char* nome) {
    return q.value(nome);
}

// Trims because fixed-width text columns come back padded with blanks, which would break
// comparisons such as the one with "S". A null or absent column gives an empty string.
QString Aparado(const TLinhasSql& q, const char* nome) {
    return Campo(q, nome).toString().trimmed();
}

// Only an exact upper-case "S" counts as on; null, an absent column, "N" or "s" all read as off.
bool Marcado(const TLinhasSql& q, const char* nome) {
    return Aparado(q, nome) == u"S";
}

// Counterpart of Marcado: writes the flag in the form Marcado reads back.
QString SN(bool v) {
    return v ? QStringLiteral("S") : QStringLiteral("N");
}

// Positions a list at `posicao` when it names an entry; otherwise the list
// keeps what it shows.
void Posiciona(QComboBox* lista, int posicao) {
    // Without the range check, setCurrentIndex would clear the selection for a number the list
    // does not have. In the 8-entry SSL list 0 to 7 are accepted, while -1 or 8 change nothing.
    if (posicao >= 0 && posicao < lista->count())
        lista->setCurrentIndex(posicao);
}

void Preenche(QComboBox* lista, const QStringList& nomes) {
    // The window refills its lists each time it is shown, so the old entries have to go first or
    // they would pile up.
    lista->clear();
    lista->addItems(nomes);
    // Gives the list a defined starting entry, which stays when the stored value names no entry in
    // Posiciona.
    lista->setCurrentIndex(0);
}

// A number typed by the operator; `padrao` when empty or not a number.
int Numero(const QString& texto, int padrao) {
    // The whole text must be an integer that fits an int: " 12 " gives 12, while "12a", an empty
    // text or a number too large give `padrao`. Zero and negative numbers pass, so a caller with a
    // lower limit has to check it itself, as the series does in cmd_gravarClick.
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    return ok ? n : padrao;
}

// The payment-form types of "Nova forma de pagamento:", in list order after
// "Selecione".
struct TTipoForma {
    // Goes to INDICE_FORMA_PAGAMENTO.INDICE, the link between form and terminal. It is not the
    // form's CODIGO, which is numbered when the form is recorded.
    const char* indice;
    // Written twice: as DESCRICAO of the form and as DESCRICAO_ECF of its link to the terminal.
    const char* descricao;
    // Goes to FORMAS_PAGAMENTO.TIPO. It does not identify an entry, since many of them share "DN".
    const char* tipo;
};
// The order is tied to the entries of cmb_tipo_forma, where entry n stands for TiposForma[n - 1].
// The codes have gaps, so position and code differ: entry 6 is TiposForma[5], code "10". Adding or
// moving a row here means doing the same in the list of the form.
const TTipoForma TiposForma[] = {
    {"01", "DINHEIRO", "DN"},
    {"02", "CHEQUE", "CH"},
    {"03", "CARTAO CREDITO", "CA"},
    {"04", "CARTAO DEBITO", "CD"},
    {"05", "PRAZO", "PR"},
    {"10", "VALE ALIMENTACAO", "DN"},
    {"11", "VALE REFEICAO", "DN"},
    {"12", "VALE PRESENTE", "DN"},
    {"13", "VALE COMBUSTIVEL", "DN"},
    {"15", "BOLETO BANCARIO", "DN"},
    {"16", "DEPOSITO BANCARIO", "DN"},
    {"17", "PIX", "PX"},
    {"18", "PICPAY", "DN"},
    {"19", "PROGRAMA FIDELIDADE", "DN"},
    {"90", "SEM PAGAMENTO", "DN"},
    {"99", "OUTROS", "DN"},
};

// These numbers are both the columns of grd_formas and the field positions of the SELECT in
// CarregaFormas. A change of order has to be made in the enumeration, the query and the grid
// together.
enum ColunaForma { colCodigo, colDescricao, colTipo, colUsaTef, colAtivo };

// A file or folder chosen in the modal file window; empty when cancelled.
QString EscolheCaminho(QWidget* dono, const QString& titulo, const QString& pasta,
                       const QString& filtro, bool soPasta) {
    QFileDialog dlg(dono, titulo, pasta, filtro);
    dlg.setObjectName(QStringLiteral("dlgEscolha"));
    // Qt's own window, so that it goes through the modal seam like every other.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Folder mode lists directories only; file mode accepts only a file that exists, so a mistyped
    // name cannot be confirmed.
    if (soPasta) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
    // An empty string is the sign for "cancelled"; callers test it before they touch their field,
    // so cancelling keeps the old path.
    if (velk::ExecModal(dlg) != QDialog::Accepted)
        return {};
    // value(0) gives an empty string for an empty selection, where indexing the list would be out
    // of bounds.
    return dlg.selectedFiles().value(0);
}

} // namespace

// The public lists of names, each in enumeration order. FormShow fills the combos with them, and
// cmd_gravarClick stores the chosen position as the enumeration value.
QStringList NomesSSLType() {
    return Lista(NomesTipoSSL);
}
QStringList NomesSSLCryptLib() {
    return Lista(NomesCryptLib);
}
QStringList NomesSSLHttpLib() {
    return Lista(NomesHttpLib);
}
QStringList NomesSSLLib() {
    return Lista(NomesLib);
}
QStringList NomesSSLXmlSignLib() {
    return Lista(NomesXmlSignLib);
}
QStringList NomesVersaoDF() {
    return Lista(NomesVersoesDF);
}
QStringList NomesVersaoQrCode() {
    return Lista(NomesVersoesQrCode);
}

// Only prepares and connects the widgets. No data is read here; that waits for FormShow, so the
// window can be created before anything is loaded into it.
TfrmParametros::TfrmParametros(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    // Lets only digits in, but also an empty field and numbers too long for an int; both end up as
    // 1 through Numero when saving.
    ui.txt_prox_nfce->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // Digits only again; an empty field falls back to 2000 when a weight is read.
    ui.txt_timeout_balanca->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    ui.grd_formas->horizontalHeader()->setStretchLastSection(true);
    ui.grd_formas->verticalHeader()->setDefaultSectionSize(22);
    ui.grd_formas->setColumnWidth(colDescricao, 220);

    connect(ui.cmd_gravar, &QPushButton::clicked, this, &TfrmParametros::cmd_gravarClick);
    connect(ui.cmd_sair, &QPushButton::clicked, this, &TfrmParametros::cmd_sairClick);
    connect(ui.cmd_atualiza_certificado, &QPushButton::clicked, this,
            &TfrmParametros::cmd_atualiza_certificadoClick);
    // Company and certificate share one handler, because it runs one common update and then
    // reloads the whole window.
    connect(ui.cmd_atualiza_empresa, &QPushButton::clicked, this,
            &TfrmParametros::cmd_atualiza_certificadoClick);
    // This rereads the installed printers and also puts printer, model and paper back to the
    // terminal's current settings, so choices not yet saved are replaced.
    connect(ui.cmd_atualiza_impressoras, &QPushButton::clicked, this,
            &TfrmParametros::AtualizaImpressoras);
    connect(ui.cmd_local_xml, &QPushButton::clicked, this, &TfrmParametros::cmd_local_xmlClick);
    connect(ui.cmd_db_velk, &QPushButton::clicked, this, &TfrmParametros::cmd_db_velkClick);
    connect(ui.cmd_logo_principal, &QPushButton::clicked, this,
            &TfrmParametros::cmd_logo_principalClick);
    connect(ui.cmd_logo_restaurante, &QPushButton::clicked, this,
            &TfrmParametros::cmd_logo_restauranteClick);
    connect(ui.cmd_logo_nfce, &QPushButton::clicked, this, &TfrmParametros::cmd_logo_nfceClick);
    // The couplings follow the operator's clicks, not the values the load sets.
    connect(ui.chk_copia_xml, &QCheckBox::clicked, this, &TfrmParametros::chk_copia_xmlClick);
    connect(ui.chk_estoque_negativo, &QCheckBox::clicked, this,
            &TfrmParametros::chk_estoque_negativoClick);
    // Unlike clicked, currentIndexChanged also fires when the load moves the list, but not when
    // the entry stays the same. CarregaDados therefore calls the handler itself as well.
    connect(ui.cmb_digitos_balanca, &QComboBox::currentIndexChanged, this,
            &TfrmParametros::cmb_digitos_balancaChange);
    connect(ui.cmd_ativar_forma, &QPushButton::clicked, this,
            &TfrmParametros::cmd_ativar_formaClick);
    connect(ui.cmd_desativar_forma, &QPushButton::clicked, this,
            &TfrmParametros::cmd_desativar_formaClick);
    connect(ui.cmd_adicionar_forma, &QPushButton::clicked, this,
            &TfrmParametros::cmd_adicionar_formaClick);
    connect(ui.cmd_gravar_forma, &QPushButton::clicked, this,
            &TfrmParametros::cmd_gravar_formaClick);
    connect(ui.cmd_cancelar_forma, &QPushButton::clicked, this,
            &TfrmParametros::cmd_cancelar_formaClick);
    connect(ui.cmd_ativar_balanca, &QPushButton::clicked, this,
            &TfrmParametros::cmd_ativar_balancaClick);
    connect(ui.cmd_desativar_balanca, &QPushButton::clicked, this,
            &TfrmParametros::cmd_desativar_balancaClick);
    connect(ui.cmd_ler_peso, &QPushButton::clicked, this, &TfrmParametros::cmd_ler_pesoClick);
    // Readings arrive through this callback rather than as a result of LePeso. Capturing `this`
    // holds because m_balanca is a member and is destroyed together with the window.
    m_balanca.SetOnLePeso(
        [this](double Peso, const QByteArray& Resposta) { BalancaLePeso(Peso, Resposta); });
}

TfrmParametros::~TfrmParametros() = default;

void TfrmParametros::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Loading again then would throw away what the operator has typed.
    if (!event->spontaneous())
        FormShow();
}

// accept, reject and closing by the title bar all end up in done, so this is the one place where
// the scale port is released however the window is left.
void TfrmParametros::done(int resultado) {
    FormClose();
    QDialog::done(resultado);
}

// Prepares each showing of the window: first page in front, lists filled, data loaded. The lists
// have to come before Recarrega, because Posiciona ignores a stored number while its list is still
// empty.
void TfrmParametros::FormShow() {
    ui.PageControl1->setCurrentWidget(ui.TabGeral);
    // A failure in the lists is only logged, so the remaining settings can still be loaded and
    // shown.
    try {
        Preenche(ui.cmb_ssltype, NomesSSLType());
        Preenche(ui.cmb_cryptlib, NomesSSLCryptLib());
        Preenche(ui.cmb_httplib, NomesSSLHttpLib());
        Preenche(ui.cmb_ssllib, NomesSSLLib());
        Preenche(ui.cmb_xmlsignlib, NomesSSLXmlSignLib());
        Preenche(ui.cmb_versao_df, NomesVersaoDF());
        Preenche(ui.cmb_versao_qrcode, NomesVersaoQrCode());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao preencher as listas do WebService: ") + Texto(e));
    }
    Recarrega();
}

// Shared by FormShow and cmd_atualiza_certificadoClick. When the load fails midway, the fields set
// before the error keep their new values and the others keep what they showed.
void TfrmParametros::Recarrega() {
    // An event handler cannot pass an error on to the application as the
    // window's callers expect: it is shown and logged here instead.
    try {
        CarregaDados();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao carregar as configurações: ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
    }
}

// Touches nothing but the scale, which is why cmd_desativar_balancaClick can use it with the
// window still open. An error is logged and not passed on, so a port that fails to close cannot
// keep the dialog from closing.
void TfrmParametros::FormClose() {
    if (!m_balanca.Ativo())
        return;
    try {
        m_balanca.Desativar();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao desativar a balança: ") + Texto(e));
    }
}

// ---- Load --------------------------------------------------------------------

void TfrmParametros::CarregaDados() {
    // CONF.INI
    ui.cmb_skin->setCurrentText(ConfIni::Le(ConfIni::SKIN).toUpper());
    // CONF.INI flags follow the rule of the database ones: only "S" is on, and an empty value is
    // off.
    ui.chk_selcli->setChecked(ConfIni::Le(ConfIni::SELCLI) == u"S");
    ui.chk_pqsempre->setChecked(ConfIni::Le(ConfIni::PQSEMPRE) == u"S");
    // With several companies the connection comes from the choice made at start, shown as server
    // and database joined by a colon. The field is locked because it does not show the CONF.INI
    // path; cmd_gravarClick skips that key for the same reason.
    if (MultiEmpresa) {
        ui.txt_db_velk->setText(VelkIP + u':' + VelkBanco);
        ui.txt_db_velk->setEnabled(false);
        ui.cmd_db_velk->setVisible(false);
        ui.lbl_multiemp->setText(QStringLiteral(
            "* Multiemp habilitado, alterações do caminho devem ser efetuadas na tela inicial de "
            "seleção de empresa!"));
    } else {
        // The field and its button are switched back explicitly, so the result does not depend on
        // what an earlier load left.
        ui.txt_db_velk->setText(ConfIni::Le(ConfIni::CaminhoBancoVELK));
        ui.txt_db_velk->setEnabled(true);
        ui.cmd_db_velk->setVisible(true);
        ui.lbl_multiemp->setText(
            ConfIni::Le(ConfIni::DESATIVAR_MULTEMP) == u"S"
                ? QStringLiteral("ATENÇÃO: MULTIEMP DESATIVADO VIA PARÂMETRO \"DESATIVAR_MULTEMP\" "
                                 "NO CONF.INI DA NFC-E")
                : QString());
    }
    ui.lbl_multiemp->setVisible(!ui.lbl_multiemp->text().isEmpty());
    // Shown for information: saving does not write CaminhoBancoServer.
    ui.txt_db_nfce->setText(ConfIni::Le(ConfIni::CaminhoBancoServer));

    // The reads from here down to Commit run inside this one transaction, including those of
    // CarregaFormas, which opens none of its own.
    QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);

    // PARAMETROS, first row.
    TLinhasSql p = ConsultaSql(db, QStringLiteral("SELECT * FROM PARAMETROS"));
    // With no row in PARAMETROS the widgets of this block keep what they show.
    if (p.next()) {
        // Value 2 selects entry 0; anything else, null included, selects entry 1. The list
        // position is therefore not the stored number.
        ui.cmb_ambiente->setCurrentIndex(Campo(p, "NFCE_AMBIENTE").toInt() == 2 ? 0 : 1);
        // Certificate, token, environment and state are display only in this window: the UPDATE in
        // cmd_gravarClick does not contain their columns.
        ui.txt_num_serie->setText(Aparado(p, "NUMERO_SERIE_CERTIFICADO"));
        ui.txt_validade->setText(Aparado(p, "DATA_VENC_CERTIFICADO"));
        ui.txt_csc_id->setText(Aparado(p, "NFCE_ID_TOKEN"));
        ui.txt_csc_token->setText(Aparado(p, "NFCE_TOKEN"));
        ui.chk_multiloja->setChecked(Marcado(p, "MULTILOJA"));
        ui.chk_copia_xml->setChecked(Marcado(p, "COPIA_XML_CLIENTE"));
        // setChecked does not emit clicked, so the path field and its button have to be enabled or
        // disabled by hand here.
        chk_copia_xmlClick();
        // An empty column leaves the text already in the field, so a default there is not wiped
        // out.
        if (!Aparado(p, "LOCAL_XML_CLIENTE").isEmpty())
            ui.txt_local_xml->setText(Aparado(p, "LOCAL_XML_CLIENTE"));
        // findText gives -1 for an unknown or empty state, and the list then shows no selection.
        ui.cmb_uf->setCurrentIndex(ui.cmb_uf->findText(Aparado(p, "ESTADO_NFE")));
        // The column holds a list position: 5 selects "LT_TLSv1_2". Null or an absent column turns
        // into 0 and so selects the first entry; a number beyond the list leaves the entry set by
        // Preenche. The next four lists work alike.
        Posiciona(ui.cmb_ssltype, Campo(p, "SSLTYPE").toInt());
        Posiciona(ui.cmb_cryptlib, Campo(p, "CRYPTLIB").toInt());
        Posiciona(ui.cmb_httplib, Campo(p, "HTTPLIB").toInt());
        Posiciona(ui.cmb_ssllib, Campo(p, "SSLLIB").toInt());
        Posiciona(ui.cmb_xmlsignlib, Campo(p, "XMLSIGNLIB").toInt());
        // Null counts as 0 and a negative number is raised to 0 before it is shown.
        const int reenvio = Campo(p, "N_TENTATIVAS_REENVIO").toInt();
        ui.cmb_reenviar->setCurrentText(QString::number(qMax(0, reenvio)));
        // Null, zero and negative values are shown as 10000.
        const int timeout = Campo(p, "ENVIO_TIMEOUT").toInt();
        ui.cmb_timeout->setCurrentText(timeout <= 0 ? QStringLiteral("10000")
                                                    : QString::number(timeout));
        // Null has to be told apart from 0, because toInt gives 0 for both and 0 is a real entry,
        // ve200. A version never set selects 3, ve400.
        const QVariant versaoDF = Campo(p, "VERSAO_DF");
        Posiciona(ui.cmb_versao_df, versaoDF.isNull() ? 3 : versaoDF.toInt());
        // Same distinction as above: null selects 2, veqr200, while a stored 0 selects veqr000.
        const QVariant versaoQR = Campo(p, "VERSAO_QRCODE");
        Posiciona(ui.cmb_versao_qrcode, versaoQR.isNull() ? 2 : versaoQR.toInt());
        ui.txt_rodape->setPlainText(Campo(p, "NFCE_OBSERVACAO").toString());
        ui.txt_logo_nfce->setText(Campo(p, "CAMINHO_LOGOMARCA_DANFE").toString());
        MostraLogo(ui.img_logo_nfce, ui.txt_logo_nfce->text());
        int digitos = Campo(p, "TAMANHO_CODIGO_BALANCA").toInt();
        // Null, 0 and 1 become 4; the example label covers code lengths from 2 to 6.
        if (digitos < 2)
            digitos = 4;
        ui.cmb_digitos_balanca->setCurrentText(QString::number(digitos));
        // Needed when the list already showed this length: no change signal is sent then, and the
        // example label would not be set.
        cmb_digitos_balancaChange();
        // The flags are shown as stored. Because setChecked does not run
        // chk_estoque_negativoClick, the two related boxes keep their own database values.
        ui.chk_estoque_negativo->setChecked(Marcado(p, "SAIDAS_ESTOQUE_NEGATIVO"));
        ui.chk_somente_com_estoque->setChecked(Marcado(p, "MOSTRAR_SOMENTE_PROD_COM_EST"));
        ui.chk_dav_aviso_estoque->setChecked(Marcado(p, "IMPORTA_DAV_AVISO_ESTOQUE"));
        ui.chk_inutilizar_auto->setChecked(Marcado(p, "INUTILIZAR_NFCE_AUTO"));
        ui.chk_enviar_auto->setChecked(Marcado(p, "ENVIAR_NFCE_AUTO"));
        ui.chk_aviso_backup->setChecked(Marcado(p, "AVISO_BACKUP_CLOSE"));
        ui.chk_base_icms_xml->setChecked(Marcado(p, "BASE_ICMS_XML"));
        ui.chk_senha_desconto->setChecked(Marcado(p, "SENHA_DESCONTO"));
        ui.chk_buscar_codbarras->setChecked(Marcado(p, "BUSCAR_SEMPRE_CODBARRAS"));
        ui.chk_abre_busca_produto->setChecked(Marcado(p, "ABRE_BUSCA_PRODUTO_SEMPRE"));
        ui.chk_baixa_kit->setChecked(Marcado(p, "BAIXA_PRODUTO_COMPOSTO_KIT"));
        ui.chk_reforma_tributaria->setChecked(Marcado(p, "REFORMA_TRIBUTARIA"));
        ui.chk_importa_user->setChecked(Marcado(p, "IMPORTA_USER_AUTO"));
        ui.chk_cert_velk->setChecked(Marcado(p, "CHK_CERT_VELK"));
    }

    // Company state.
    ui.txt_razao->setText(RazaoEmpresa);
    ui.txt_ie->setText(IEEmpresa);
    ui.txt_cnpj->setText(CNPJEmitente);
    ui.txt_versao->setText(VersaoPrograma);

    // The terminal's row.
    ui.cmb_caixa->setCurrentText(QStringLiteral("%1").arg(CodCaixa, 3, 10, QLatin1Char('0')));
    // The row is looked up by terminal and company together. When there is none, the widgets of
    // the block below are left alone.
    TLinhasSql c = ConsultaSql(
        db, QStringLiteral("SELECT * FROM CAIXA WHERE COD_CAI = :COD_CAI AND COD_EMP = :COD_EMP"),
        {{"COD_CAI", CodCaixa}, {"COD_EMP", CodEmpresa}});
    if (c.next()) {
        ui.cmb_serie->setCurrentText(Aparado(c, "NFCE_SERIE"));
        ui.txt_prox_nfce->setText(Aparado(c, "NFCE_NUMERO"));
        // The name goes to the program-wide setting and not to the widget; AtualizaImpressoras
        // further down shows it. An empty column keeps the printer already in use.
        if (!Campo(c, "NFCE_IMPRESSORA").toString().isEmpty())
            ImpressoraNFCe = Campo(c, "NFCE_IMPRESSORA").toString();
        // Anything but "BOBINA", null included, is shown as A4; saving applies the same two-way
        // choice.
        ui.cmb_tipo_impressao->setCurrentText(Aparado(c, "NFCE_TIPO_IMPRESSAO") == u"BOBINA"
                                                  ? QStringLiteral("BOBINA")
                                                  : QStringLiteral("A4"));
        ui.chk_aviso_impressao->setChecked(Marcado(c, "NFCE_AVISO_IMPRESSAO"));
        ui.chk_imp_resumida->setChecked(Marcado(c, "NFCE_IMP_RESUMIDA"));
        ui.chk_abre_gaveta->setChecked(Marcado(c, "NFCE_ABRE_GAVETA_FINAL"));
        ui.chk_truncar->setChecked(Marcado(c, "TRUNCAR_CAI"));
        // The printer models must be listed before AtualizaImpressoras runs, since it positions
        // that list. An error with the model names is logged and the load goes on.
        try {
            Preenche(ui.cmb_modelo_impressora, NomesModelosPosPrinter());
            Preenche(ui.cmb_modelo_balanca, NomesModelosBAL());
            Posiciona(ui.cmb_modelo_balanca, Campo(c, "INDICE_BALANCA").toInt());
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao preencher as listas de modelos: ") + Texto(e));
        }
        // The table keeps the bare port number: "3" is shown as "COM3", while an empty value or
        // "0" is shown as "COM1".
        const QString porta = Aparado(c, "PORTA_BALANCA");
        ui.cmb_porta_balanca->setCurrentText(!porta.isEmpty() && porta != u"0"
                                                 ? QStringLiteral("COM") + porta
                                                 : QStringLiteral("COM1"));
        // A null or blank rate is shown as 19200.
        const QVariant baud = Campo(c, "BAUD_BALANCA");
        ui.cmb_baud_balanca->setCurrentText(baud.isNull() || baud.toString().trimmed().isEmpty()
                                                ? QStringLiteral("19200")
                                                : baud.toString().trimmed());
    }
    // Must come after the CAIXA row has been read, because it shows the printer name just taken
    // from there and uses the model list filled there.
    AtualizaImpressoras();

    // Logo of the main window.
    QSqlQuery e = ExecutaSql(
        db, QStringLiteral("SELECT CAMINHO_FOTO_EMP FROM EMPRESA WHERE COD_EMP = :COD_EMP"),
        {{"COD_EMP", CodEmpresa}});
    if (e.next()) {
        ui.txt_logo_principal->setText(e.value(0).toString().trimmed());
        MostraLogo(ui.img_logo_principal, ui.txt_logo_principal->text());
    }

    // Called directly and not through AtualizaFormas, so an error reaches Recarrega and is
    // reported once, as a failed load.
    CarregaFormas();

    // The hidden PIX page: shown nowhere, saved nowhere.
    try {
        // This block has its own handler, so trouble with CONFIG_PIX is only logged and the
        // settings loaded above stand.
        QSqlQuery x = ExecutaSql(db, QStringLiteral("SELECT * FROM CONFIG_PIX"));
        if (x.next()) {
            const QSqlRecord r = x.record();
            for (int i = 0; i < r.count(); ++i) {
                // Widgets are found by column name: a column ABC fills the line edit txt_pix_abc.
                // A column without such a field is skipped, so adding a field only takes a widget
                // with the matching name.
                const QString coluna = r.fieldName(i).trimmed().toLower();
                if (coluna == u"autenticacao_manual")
                    ui.chk_pix_autenticacao_manual->setChecked(x.value(i).toString().trimmed() ==
                                                               u"0");
                else if (auto* campo =
                             ui.pnl_pix->findChild<QLineEdit*>(QStringLiteral("txt_pix_") + coluna))
                    campo->setText(x.value(i).toString().trimmed());
            }
        }
    } catch (const std::exception& erro) {
        GravaLog(QStringLiteral("Erro ao carregar as configurações do PIX: ") + Texto(erro));
    }
    // Nothing was changed; this ends the transaction in the regular way once all the reads are
    // done.
    t.Commit();
}

void TfrmParametros::AtualizaImpressoras() {
    ui.cmb_impressora->clear();
    // Names with a backslash are left out; on Windows these are shared printers of the form
    // \\host\printer.
    for (const QString& nome : QPrinterInfo::availablePrinterNames())
        if (!nome.contains(u'\\'))
            ui.cmb_impressora->addItem(nome);
    // A printer that is not installed right now keeps its name, so saving
    // does not lose it.
    ui.cmb_impressora->setCurrentText(ImpressoraNFCe);
    // A model number outside the list leaves the current entry in place.
    Posiciona(ui.cmb_modelo_impressora, ModeloImpressora);
    // Only "80mm" selects the wide paper; an empty or different setting shows 48mm.
    ui.cmb_bobina->setCurrentText(PapelTamanho == u"80mm" ? QStringLiteral("80mm")
                                                          : QStringLiteral("48mm"));
    ui.lbl_impressora_padrao->setText(QPrinterInfo::defaultPrinterName());
}

// Lists the payment forms linked to this terminal: the join drops a form without an
// INDICE_FORMA_PAGAMENTO row for CodCaixa. Errors go to the caller, so event handlers use
// AtualizaFormas instead.
void TfrmParametros::CarregaFormas() {
    // Emptied before the query, so a failed read leaves an empty grid rather than old rows that
    // look current.
    ui.grd_formas->setRowCount(0);
    QSqlDatabase db = DM->IBDatabase.Banco();
    TLinhasSql q = ConsultaSql(
        db,
        QStringLiteral("SELECT F.CODIGO, F.DESCRICAO, F.TIPO, F.USA_TEF, F.USAR_PAF_ECF FROM "
                       "FORMAS_PAGAMENTO F JOIN INDICE_FORMA_PAGAMENTO I ON I.COD_FORMA = F.CODIGO "
                       "WHERE I.COD_CAIXA = :COD_CAIXA ORDER BY F.CODIGO"),
        {{"COD_CAIXA", CodCaixa}});
    while (q.next()) {
        const int linha = ui.grd_formas->rowCount();
        ui.grd_formas->insertRow(linha);
        // One number serves as field position in the query and as grid column. The grid takes
        // ownership of the items, so they are not deleted here.
        for (int coluna = colCodigo; coluna <= colAtivo; ++coluna)
            ui.grd_formas->setItem(linha, coluna,
                                   new QTableWidgetItem(q.value(coluna).toString().trimmed()));
    }
}

// CarregaFormas for the button handlers: the error is logged and shown here, because nothing above
// a handler would report it.
void TfrmParametros::AtualizaFormas() {
    try {
        CarregaFormas();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao carregar as Formas de Pagamento: ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
    }
}

// Best-effort preview: an empty path, a missing file or an unreadable picture leaves the label as
// it was and raises no error.
void TfrmParametros::MostraLogo(QLabel* destino, const QString& arquivo) {
    if (arquivo.trimmed().isEmpty())
        return;
    // Only the file access uses the mapped path; the text field keeps the path as it was stored or
    // chosen.
    const QString caminho = velk::MapeiaCaminho(arquivo.trimmed());
    if (!QFileInfo::exists(caminho))
        return;
    QPixmap figura;
    if (!figura.load(caminho))
        return; // a picture that cannot be read leaves the preview as it was
    // The picture is fitted into the label without distortion: 400x200 in a 100x100 label becomes
    // 100x50. Each call scales from the file, so quality does not wear off with repeated loads.
    destino->setPixmap(
        figura.scaled(destino->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---- Buttons and couplings -------------------------------------------------

void TfrmParametros::chk_copia_xmlClick() {
    // The path stays visible while disabled, but it is not what gets saved then: with the box off,
    // cmd_gravarClick stores LocalXMLPadrao.
    ui.txt_local_xml->setEnabled(ui.chk_copia_xml->isChecked());
    ui.cmd_local_xml->setEnabled(ui.chk_copia_xml->isChecked());
}

// Allowing negative stock switches the stock warning on and the "only products with stock" filter
// off. Disallowing it switches only the warning off and leaves the filter alone. The operator may
// change both boxes afterwards, as nothing couples them back.
void TfrmParametros::chk_estoque_negativoClick() {
    if (ui.chk_estoque_negativo->isChecked()) {
        ui.chk_dav_aviso_estoque->setChecked(true);
        ui.chk_somente_com_estoque->setChecked(false);
    } else {
        ui.chk_dav_aviso_estoque->setChecked(false);
    }
}

// Each pattern has 13 characters: a 2, one x per digit of the code, then zeros as needed before
// 1234567. Length 2 needs three zeros, 4 needs one and 5 none; at 6 the last x takes the place of
// the 1. Another length gives an empty text, which clears the label.
QString TfrmParametros::ExemploBalanca(int digitos) {
    switch (digitos) {
    case 2:
        return QStringLiteral("2xx0001234567");
    case 3:
        return QStringLiteral("2xxx001234567");
    case 4:
        return QStringLiteral("2xxxx01234567");
    case 5:
        return QStringLiteral("2xxxxx1234567");
    case 6:
        return QStringLiteral("2xxxxxx234567");
    default:
        return {};
    }
}

void TfrmParametros::cmb_digitos_balancaChange() {
    ui.lbl_exemplo_balanca->setText(ExemploBalanca(ui.cmb_digitos_balanca->currentText().toInt()));
}

void TfrmParametros::cmd_local_xmlClick() {
    const QString pasta =
        EscolheCaminho(this, QStringLiteral("Copiar XMLs Autorizados para"),
                       velk::MapeiaCaminho(ui.txt_local_xml->text().trimmed()), QString(), true);
    if (pasta.isEmpty())
        return;
    // Checked again after the choice, since a folder may not be reachable; the field then keeps
    // its former path.
    if (!QFileInfo(pasta).isDir()) {
        MostraMensagem(QStringLiteral("Destino não disponível, VERIFIQUE!"), TituloVELK(),
                       QStringLiteral("ERRO"));
        return;
    }
    // Qt returns paths with forward slashes; on Windows C:/A/B is put back as C:\A\B, the form the
    // other stored paths have.
    ui.txt_local_xml->setText(QDir::toNativeSeparators(pasta));
}

void TfrmParametros::cmd_db_velkClick() {
    const QString arquivo =
        EscolheCaminho(this, QStringLiteral("Localize o banco de dados do VELK"),
                       velk::MapeiaCaminho(QStringLiteral("C:\\VELK\\dados\\")),
                       QStringLiteral("*.FDB *.fdb"), false);
    // The choice only fills the field. It reaches CONF.INI when the operator saves.
    if (!arquivo.isEmpty())
        ui.txt_db_velk->setText(arquivo);
}

// Common part of the logo buttons: opens the file window in the program's Skin folder, fills the
// field and refreshes the preview. Cancelling returns an empty string and touches neither. The
// field is set even when MostraLogo cannot read the picture, and the preview then still shows the
// former one.
QString TfrmParametros::EscolheLogo(const QString& titulo, QLineEdit* campo, QLabel* preview) {
    const QString arquivo = EscolheCaminho(
        this, titulo, velk::MapeiaCaminho(CaminhoNaPastaPrograma(QStringLiteral("Skin\\"))),
        QStringLiteral("*.jpg *.JPG"), false);
    if (arquivo.isEmpty())
        return {};
    campo->setText(arquivo);
    MostraLogo(preview, arquivo);
    return arquivo;
}

void TfrmParametros::cmd_logo_principalClick() {
    EscolheLogo(QStringLiteral("Localize a logo da tela principal"), ui.txt_logo_principal,
                ui.img_logo_principal);
}

void TfrmParametros::cmd_logo_restauranteClick() {
    EscolheLogo(QStringLiteral("Localize a logo da tela restaurante"), ui.txt_logo_restaurante,
                ui.img_logo_restaurante);
}

void TfrmParametros::cmd_logo_nfceClick() {
    EscolheLogo(QStringLiteral("Localize a logo para impressão na NFC-e"), ui.txt_logo_nfce,
                ui.img_logo_nfce);
}

void TfrmParametros::cmd_atualiza_certificadoClick() {
    // The null check comes first, so without the data module nothing is called and the result is
    // reported as a failed update.
    const bool ok = DMVELK && DMVELK->AtualizaFrenteVELK();
    // Runs after a failure too, and before the message, so the window behind it already shows what
    // is stored. Edits not yet saved are replaced by the stored values.
    Recarrega();
    if (ok)
        MostraMensagem(QStringLiteral("Dados atualizado com sucesso!"), TituloVELK(),
                       QStringLiteral("INFO"));
    else
        MostraMensagem(QStringLiteral("Atenção: Erro na atualização dos dados do VELK!\r\r"
                                      "Confira as configurações de conexão e o cadastro do "
                                      "certificado no VELK e tente novamente!"),
                       TituloVELK(), QStringLiteral("ERRO"));
}

// ---- Save --------------------------------------------------------------------

void TfrmParametros::cmd_gravarClick() {
    // Everything is gathered first and takes effect only once the database
    // has taken it: a refused save changes neither the terminal's state nor
    // CONF.INI.
    const bool copiaXML = ui.chk_copia_xml->isChecked();
    // With copying off, the typed folder is dropped in favour of the default path, both in the
    // table and in LocalXMLCliente.
    const QString localXML = copiaXML ? ui.txt_local_xml->text().trimmed() : LocalXMLPadrao;
    // The series must be at least 1. Numero turns "abc" or an empty text into 1, and the check
    // below does the same for "0" and negative numbers; "12" stays 12.
    int serie = Numero(ui.cmb_serie->currentText(), 1);
    if (serie < 1)
        serie = 1;
    const int numero = Numero(ui.txt_prox_nfce->text(), 1);
    const int reenvio = Numero(ui.cmb_reenviar->currentText(), 1);
    const int timeout = Numero(ui.cmb_timeout->currentText(), 20000);
    // A list without a selection reports -1, which is no version; 3, ve400, is stored instead.
    const int versaoDF =
        ui.cmb_versao_df->currentIndex() < 0 ? 3 : ui.cmb_versao_df->currentIndex();
    const int versaoQR =
        ui.cmb_versao_qrcode->currentIndex() < 0 ? 3 : ui.cmb_versao_qrcode->currentIndex();
    const int digitos = ui.cmb_digitos_balanca->currentText().toInt();
    const QString impressora = ui.cmb_impressora->currentText().trimmed();
    const QString papel = ui.cmb_bobina->currentText();
    const QString tipoImpressao = ui.cmb_tipo_impressao->currentText() == u"BOBINA"
                                      ? QStringLiteral("BOBINA")
                                      : QStringLiteral("A4");
    const int indiceBalanca = ui.cmb_modelo_balanca->currentIndex();
    // The position plus one is the port number, so the list has to hold COM1, COM2 and so on
    // without gaps. Entry 2 is stored as 3, which the load shows as "COM3".
    const int portaBalanca = ui.cmb_porta_balanca->currentIndex() + 1;
    const int baudBalanca = ui.cmb_baud_balanca->currentText().toInt();
    QString logoPrincipal = ui.txt_logo_principal->text().trimmed();
    // No logo of the shop: the standard skin's, where the upgrade points every
    // company (a logo at the top of Skin is moved into the shop's own skin at
    // the first start, so that path would name no file).
    if (logoPrincipal.isEmpty())
        logoPrincipal = CaminhoNaPastaPrograma(QStringLiteral("Skin\\padrao\\logo_velk.jpg"));
    // Shortens the parameter lists below: the state of a box in the "S" or "N" form that Marcado
    // reads.
    const auto marcado = [](const QCheckBox* c) { return SN(c->isChecked()); };

    // The three UPDATEs share one transaction and Commit comes after the last, so settings, logo
    // and terminal row are taken together or not at all. An error leaves through the handler
    // before any program-wide setting has changed.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // Parameters are bound by name, so a new column needs its place in the SQL text and an
        // entry in the list below. It also needs a line in CarregaDados, or the next save writes
        // back whatever the widget happens to show.
        ExecutaSql(
            db,
            QStringLiteral(
                "UPDATE PARAMETROS SET SAIDAS_ESTOQUE_NEGATIVO = :SAIDAS_ESTOQUE_NEGATIVO, "
                "MOSTRAR_SOMENTE_PROD_COM_EST = :MOSTRAR_SOMENTE_PROD_COM_EST, "
                "IMPORTA_DAV_AVISO_ESTOQUE = :IMPORTA_DAV_AVISO_ESTOQUE, COPIA_XML_CLIENTE = "
                ":COPIA_XML_CLIENTE, INUTILIZAR_NFCE_AUTO = :INUTILIZAR_NFCE_AUTO, "
                "ENVIAR_NFCE_AUTO = :ENVIAR_NFCE_AUTO, CHK_CERT_VELK = :CHK_CERT_VELK, "
                "N_TENTATIVAS_REENVIO = :N_TENTATIVAS_REENVIO, ENVIO_TIMEOUT = :ENVIO_TIMEOUT, "
                "AVISO_BACKUP_CLOSE = :AVISO_BACKUP_CLOSE, NFCE_OBSERVACAO = :NFCE_OBSERVACAO, "
                "CAMINHO_LOGOMARCA_DANFE = :CAMINHO_LOGOMARCA_DANFE, BASE_ICMS_XML = "
                ":BASE_ICMS_XML, SENHA_DESCONTO = :SENHA_DESCONTO, IMPORTA_USER_AUTO = "
                ":IMPORTA_USER_AUTO, BUSCAR_SEMPRE_CODBARRAS = :BUSCAR_SEMPRE_CODBARRAS, "
                "TAMANHO_CODIGO_BALANCA = :TAMANHO_CODIGO_BALANCA, ABRE_BUSCA_PRODUTO_SEMPRE = "
                ":ABRE_BUSCA_PRODUTO_SEMPRE, BAIXA_PRODUTO_COMPOSTO_KIT = "
                ":BAIXA_PRODUTO_COMPOSTO_KIT, LOCAL_XML_CLIENTE = :LOCAL_XML_CLIENTE, SSLTYPE = "
                ":SSLTYPE, CRYPTLIB = :CRYPTLIB, HTTPLIB = :HTTPLIB, SSLLIB = :SSLLIB, "
                "XMLSIGNLIB = :XMLSIGNLIB, VERSAO_DF = :VERSAO_DF, VERSAO_QRCODE = "
                ":VERSAO_QRCODE, REFORMA_TRIBUTARIA = :REFORMA_TRIBUTARIA"),
            {{"SAIDAS_ESTOQUE_NEGATIVO", marcado(ui.chk_estoque_negativo)},
             {"MOSTRAR_SOMENTE_PROD_COM_EST", marcado(ui.chk_somente_com_estoque)},
             {"IMPORTA_DAV_AVISO_ESTOQUE", marcado(ui.chk_dav_aviso_estoque)},
             {"COPIA_XML_CLIENTE", SN(copiaXML)},
             {"INUTILIZAR_NFCE_AUTO", marcado(ui.chk_inutilizar_auto)},
             {"ENVIAR_NFCE_AUTO", marcado(ui.chk_enviar_auto)},
             {"CHK_CERT_VELK", marcado(ui.chk_cert_velk)},
             {"N_TENTATIVAS_REENVIO", reenvio},
             {"ENVIO_TIMEOUT", timeout},
             {"AVISO_BACKUP_CLOSE", marcado(ui.chk_aviso_backup)},
             {"NFCE_OBSERVACAO", ui.txt_rodape->toPlainText().trimmed().left(5000)},
             {"CAMINHO_LOGOMARCA_DANFE", ui.txt_logo_nfce->text().trimmed()},
             {"BASE_ICMS_XML", marcado(ui.chk_base_icms_xml)},
             {"SENHA_DESCONTO", marcado(ui.chk_senha_desconto)},
             {"IMPORTA_USER_AUTO", marcado(ui.chk_importa_user)},
             {"BUSCAR_SEMPRE_CODBARRAS", marcado(ui.chk_buscar_codbarras)},
             {"TAMANHO_CODIGO_BALANCA", digitos},
             {"ABRE_BUSCA_PRODUTO_SEMPRE", marcado(ui.chk_abre_busca_produto)},
             {"BAIXA_PRODUTO_COMPOSTO_KIT", marcado(ui.chk_baixa_kit)},
             {"LOCAL_XML_CLIENTE", localXML},
             {"SSLTYPE", ui.cmb_ssltype->currentIndex()},
             {"CRYPTLIB", ui.cmb_cryptlib->currentIndex()},
             {"HTTPLIB", ui.cmb_httplib->currentIndex()},
             {"SSLLIB", ui.cmb_ssllib->currentIndex()},
             {"XMLSIGNLIB", ui.cmb_xmlsignlib->currentIndex()},
             {"VERSAO_DF", versaoDF},
             {"VERSAO_QRCODE", versaoQR},
             {"REFORMA_TRIBUTARIA", marcado(ui.chk_reforma_tributaria)}});
        ExecutaSql(db, QStringLiteral("UPDATE EMPRESA SET CAMINHO_FOTO_EMP = :CAMINHO_FOTO_EMP"),
                   {{"CAMINHO_FOTO_EMP", logoPrincipal}});
        ExecutaSql(
            db,
            QStringLiteral(
                "UPDATE CAIXA SET NFCE_IMPRESSORA = :NFCE_IMPRESSORA, NFCE_IMP_MODELO = "
                ":NFCE_IMP_MODELO, NFCE_PAPEL_TAMANHO = :NFCE_PAPEL_TAMANHO, "
                "NFCE_AVISO_IMPRESSAO = :NFCE_AVISO_IMPRESSAO, NFCE_IMP_RESUMIDA = "
                ":NFCE_IMP_RESUMIDA, NFCE_ABRE_GAVETA_FINAL = :NFCE_ABRE_GAVETA_FINAL, "
                "NFCE_NUMERO = :NFCE_NUMERO, NFCE_SERIE = :NFCE_SERIE, NFCE_TIPO_IMPRESSAO = "
                ":NFCE_TIPO_IMPRESSAO, TRUNCAR_CAI = :TRUNCAR_CAI, INDICE_BALANCA = "
                ":INDICE_BALANCA, PORTA_BALANCA = :PORTA_BALANCA, BAUD_BALANCA = :BAUD_BALANCA "
                "WHERE COD_CAI = :COD_CAI"),
            {{"NFCE_IMPRESSORA", impressora},
             {"NFCE_IMP_MODELO", ui.cmb_modelo_impressora->currentIndex()},
             {"NFCE_PAPEL_TAMANHO", papel},
             {"NFCE_AVISO_IMPRESSAO", marcado(ui.chk_aviso_impressao)},
             {"NFCE_IMP_RESUMIDA", marcado(ui.chk_imp_resumida)},
             {"NFCE_ABRE_GAVETA_FINAL", marcado(ui.chk_abre_gaveta)},
             {"NFCE_NUMERO", numero},
             {"NFCE_SERIE", serie},
             {"NFCE_TIPO_IMPRESSAO", tipoImpressao},
             {"TRUNCAR_CAI", marcado(ui.chk_truncar)},
             {"INDICE_BALANCA", indiceBalanca},
             {"PORTA_BALANCA", portaBalanca},
             {"BAUD_BALANCA", baudBalanca},
             {"COD_CAI", CodCaixa}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar as configurações: ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
        // The window stays open with the operator's entries, so the cause can be corrected and the
        // save repeated.
        return;
    }

    // The terminal's state takes what the database now holds.
    SerieNFCe = serie;
    // These take the same locals that were written, so replaced values such as series 1 or the
    // default folder are the same in memory and in the tables.
    CopiaXMLClienteAtivo = copiaXML;
    LocalXMLCliente = localXML;
    TentativasReenvio = reenvio;
    EnvioTimeout = timeout;
    VersaoDFe = versaoDF;
    VersaoQRCodeNFCe = versaoQR;
    ImpressoraNFCe = impressora;
    PapelTamanho = papel;
    TipoImpressao = tipoImpressao;
    AvisoImpressao = ui.chk_aviso_impressao->isChecked();
    ImpressaoResumida = ui.chk_imp_resumida->isChecked();
    AbreGavetaFinal = ui.chk_abre_gaveta->isChecked();
    TruncarValores = ui.chk_truncar->isChecked();
    IndiceBalanca = indiceBalanca;
    PortaBalanca = portaBalanca;
    BaudBalanca = baudBalanca;
    TamanhoCodigoBalanca = digitos;
    VendeEstoqueNegativo = ui.chk_estoque_negativo->isChecked();
    SomenteComEstoque = ui.chk_somente_com_estoque->isChecked();
    ImportaDAVAvisoEstoque = ui.chk_dav_aviso_estoque->isChecked();
    InutilizarNFCeAuto = ui.chk_inutilizar_auto->isChecked();
    EnviarNFCeAuto = ui.chk_enviar_auto->isChecked();
    AvisoBackupClose = ui.chk_aviso_backup->isChecked();
    BaseICMSXML = ui.chk_base_icms_xml->isChecked();
    SenhaDesconto = ui.chk_senha_desconto->isChecked();
    BuscarSempreCodBarras = ui.chk_buscar_codbarras->isChecked();
    AbreBuscaProdutoSempre = ui.chk_abre_busca_produto->isChecked();
    BaixaProdutoCompostoKit = ui.chk_baixa_kit->isChecked();
    ReformaTributaria = ui.chk_reforma_tributaria->isChecked();
    // These two choices are not part of the UPDATEs above; CONF.INI below is where they are kept.
    SelecionaCliente = ui.chk_selcli->isChecked();
    PQSempre = ui.chk_pqsempre->isChecked();

    // CONF.INI is not covered by the transaction, so it is written last. If it fails, the tables
    // and the running settings already hold the new values; the window stays open, and saving
    // again simply repeats the same writes.
    try {
        ConfIni::Grava(ConfIni::PQSEMPRE, SN(PQSempre));
        ConfIni::Grava(ConfIni::SELCLI, SN(SelecionaCliente));
        // With several companies the field shows the chosen connection and not this key, so
        // writing it would overwrite the configured path. A blank field keeps the former path as
        // well.
        if (!MultiEmpresa && !ui.txt_db_velk->text().trimmed().isEmpty())
            ConfIni::Grava(ConfIni::CaminhoBancoVELK, ui.txt_db_velk->text().trimmed());
        // Stored in lower case; CarregaDados turns it to upper case again to match the entries of
        // the list.
        ConfIni::Grava(ConfIni::SKIN, ui.cmb_skin->currentText().toLower());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar o CONF.INI: ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
        return;
    }
    // Closes with Accepted by way of done, which also releases the scale if a test is still
    // running.
    accept();
}

void TfrmParametros::cmd_sairClick() {
    // Drops the edits in the widgets, as the next show loads everything again. Changes to payment
    // forms were committed by their own buttons and stay.
    reject();
}

// ---- Payment forms -------------------------------------------------------------

void TfrmParametros::MudaFormaAtiva(bool ativa) {
    // Body shared by the activate and deactivate buttons. USAR_PAF_ECF is the column that holds
    // the active flag, and the change is committed at once without waiting for the save button.
    const int linha = ui.grd_formas->currentRow();
    // currentRow is -1 when nothing is selected, and a cell without an item gives null; both would
    // break the read of the code below.
    if (linha < 0 || !ui.grd_formas->item(linha, colCodigo)) {
        MostraMensagem(QStringLiteral("Nenhuma Forma de Pagamento selecionada!"), TituloVELK(),
                       QStringLiteral("INFO"));
        return;
    }
    const int codigo = ui.grd_formas->item(linha, colCodigo)->text().toInt();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE FORMAS_PAGAMENTO SET USAR_PAF_ECF = :USAR_PAF_ECF WHERE "
                                  "CODIGO = :CODIGO"),
                   {{"USAR_PAF_ECF", SN(ativa)}, {"CODIGO", codigo}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao mudar a Forma de Pagamento %1: ").arg(codigo) + Texto(e));
        MostraMensagem(ativa ? QStringLiteral("Erro ao ativar da Forma de Pagamento!")
                             : QStringLiteral("Erro ao desativar Forma de Pagamento!"),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    // Reloaded after an error too, so the grid shows what the database really holds.
    AtualizaFormas();
    // Rebuilding the grid loses the selection, so the same row is selected again. The limit covers
    // a list that became shorter: row 4 with only 4 rows left becomes row 3.
    ui.grd_formas->selectRow(qMin(linha, ui.grd_formas->rowCount() - 1));
}

void TfrmParametros::cmd_ativar_formaClick() {
    MudaFormaAtiva(true);
}

void TfrmParametros::cmd_desativar_formaClick() {
    MudaFormaAtiva(false);
}

// Opens the entry panel with its defaults and blocks the three grid buttons until FechaNovaForma
// runs, from either saving or cancelling.
void TfrmParametros::cmd_adicionar_formaClick() {
    ui.cmb_tipo_forma->setCurrentText(QStringLiteral("Selecione"));
    ui.cmb_tef_forma->setCurrentText(QStringLiteral("NAO"));
    ui.cmb_status_forma->setCurrentText(QStringLiteral("ATIVO"));
    ui.grp_nova_forma->setVisible(true);
    for (QPushButton* b : {ui.cmd_ativar_forma, ui.cmd_desativar_forma, ui.cmd_adicionar_forma})
        b->setEnabled(false);
}

// Undoes cmd_adicionar_formaClick: defaults restored, panel hidden, buttons enabled. Both methods
// must name the same buttons, or one would stay disabled.
void TfrmParametros::FechaNovaForma() {
    ui.cmb_tipo_forma->setCurrentText(QStringLiteral("Selecione"));
    ui.cmb_tef_forma->setCurrentText(QStringLiteral("NAO"));
    ui.cmb_status_forma->setCurrentText(QStringLiteral("ATIVO"));
    ui.grp_nova_forma->setVisible(false);
    for (QPushButton* b : {ui.cmd_ativar_forma, ui.cmd_desativar_forma, ui.cmd_adicionar_forma})
        b->setEnabled(true);
}

void TfrmParametros::cmd_cancelar_formaClick() {
    FechaNovaForma();
}

void TfrmParametros::cmd_gravar_formaClick() {
    // Entry 0 is "Selecione": without a type there is nothing to record.
    const int escolha = ui.cmb_tipo_forma->currentIndex() - 1;
    // Entry 0 gives -1 and is refused. The upper limit guards the table access should the list of
    // the form hold more entries than TiposForma.
    if (escolha < 0 || escolha >= int(std::size(TiposForma))) {
        MostraMensagem(QStringLiteral("Selecione o tipo da Forma de Pagamento!"), TituloVELK(),
                       QStringLiteral("INFO"));
        return;
    }
    // Entry 12 of the list, for example, gives TiposForma[11]: index "17", PIX, type "PX".
    const TTipoForma& tipo = TiposForma[escolha];
    const QString descricao = QString::fromLatin1(tipo.descricao);
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The next free code: with 12 as the highest it is 13, and COALESCE makes it 1 in an empty
        // table, where MAX alone would give null.
        QSqlQuery m = ExecutaSql(
            db, QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) + 1 FROM FORMAS_PAGAMENTO"));
        const int codigo = m.next() ? m.value(0).toInt() : 1;
        ExecutaSql(
            db,
            QStringLiteral("INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, USA_TEF, ABRE_GAVETA, "
                           "USAR_CONTAS_RECEBER, USAR_CONTAS_PAGAR, TIPO, TABELA_PRECO, "
                           "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (:CODIGO, :DESCRICAO, "
                           ":USA_TEF, 'S', 'S', 'S', :TIPO, 0, 'S', :USAR_PAF_ECF)"),
            {{"CODIGO", codigo},
             {"DESCRICAO", descricao},
             {"USA_TEF", SN(ui.cmb_tef_forma->currentText() == u"SIM")},
             {"TIPO", QString::fromLatin1(tipo.tipo)},
             {"USAR_PAF_ECF", SN(ui.cmb_status_forma->currentText() == u"ATIVO")}});
        // Links the new form to this terminal. Without this row the join in CarregaFormas would
        // not show it; sharing one Commit with the form itself keeps a form from being recorded
        // without its link.
        ExecutaSql(db,
                   QStringLiteral("INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, "
                                  "COD_FORMA, INDICE, DESCRICAO_ECF) VALUES (:COD_CAIXA, "
                                  ":COD_EMP, :COD_FORMA, :INDICE, :DESCRICAO_ECF)"),
                   {{"COD_CAIXA", CodCaixa},
                    {"COD_EMP", CodEmpresa},
                    {"COD_FORMA", codigo},
                    {"INDICE", QString::fromLatin1(tipo.indice)},
                    {"DESCRICAO_ECF", descricao}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar Forma de Pagamento: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao gravar Forma de Pagamento!"), TituloVELK(),
                       QStringLiteral("ERRO"));
    }
    // Reached after an error as well, so the panel closes and the grid buttons come back in either
    // case.
    FechaNovaForma();
    AtualizaFormas();
}

// ---- Scale test ----------------------------------------------------------------

void TfrmParametros::EstadoBalanca(bool ativa) {
    // The texts belong to the previous test, so each change of state starts with empty result
    // fields.
    ui.txt_ultimo_peso->clear();
    ui.txt_ultima_resposta->clear();
    ui.mem_mensagem->clear();
    // Model, port and rate are handed to the scale only on activation, so they are locked while it
    // runs; changing them takes a deactivation first.
    ui.grp_config_balanca->setEnabled(!ativa);
    ui.cmd_ativar_balanca->setEnabled(!ativa);
    ui.cmd_desativar_balanca->setEnabled(ativa);
    ui.cmd_ler_peso->setEnabled(ativa);
}

void TfrmParametros::cmd_ativar_balancaClick() {
    try {
        // An open connection is closed before model, port or rate are changed.
        if (m_balanca.Ativo())
            m_balanca.Desativar();
        // The model first: a new driver restores the line's defaults.
        m_balanca.SetModelo(ui.cmb_modelo_balanca->currentIndex());
        // The test uses what the widgets show, saved or not, so a setting can be tried before it
        // is recorded.
        m_balanca.Device()->Baud = ui.cmb_baud_balanca->currentText().toInt();
        m_balanca.SetPorta(ui.cmb_porta_balanca->currentText());
        m_balanca.Ativar();
        EstadoBalanca(true);
    } catch (const std::exception& e) {
        // Puts the buttons back to the inactive state, so the settings can be corrected and tried
        // again.
        EstadoBalanca(false);
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
    }
}

void TfrmParametros::cmd_desativar_balancaClick() {
    // The widgets go back to inactive first; FormClose only logs an error, so a port that fails to
    // close does not leave them locked.
    EstadoBalanca(false);
    FormClose();
}

void TfrmParametros::cmd_ler_pesoClick() {
    // An empty field gives 2000. The weight itself is not returned here: it comes through the
    // callback set in the constructor, which runs BalancaLePeso.
    const int timeout = Numero(ui.txt_timeout_balanca->text(), 2000);
    try {
        m_balanca.LePeso(timeout);
    } catch (const std::exception& e) {
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
    }
}

// Makes control bytes in the scale's answer visible. A readable character is followed by a blank,
// any other byte becomes # with its decimal value: the bytes 2, '0', '5', 3 give "#2 0 5 #3 ".
QString TfrmParametros::RespostaLegivel(const QByteArray& Resposta) {
    QString r;
    for (const char ch : Resposta) {
        // char may be signed; without the conversion a byte such as 255 would come out as -1
        // instead of #255.
        const uchar c = uchar(ch);
        // Printable ASCII except the double quote, the apostrophe and the backquote, which appear
        // as #34, #39 and #96. The # itself counts as readable and is shown as it is.
        const bool legivel = c == ' ' || c == '!' || (c >= '#' && c <= '&') ||
                             (c >= '(' && c <= '_') || (c >= 'a' && c <= '~');
        if (legivel)
            r += QChar(c) + QStringLiteral(" ");
        else
            r += u'#' + QString::number(c) + u' ';
    }
    return r;
}

// Receives each reading from the scale and shows the weight, the raw answer and a message for the
// operator.
void TfrmParametros::BalancaLePeso(double Peso, const QByteArray& Resposta) {
    // number writes a point whatever the locale is, so it is replaced: 1.5 appears as 1,500 where
    // the decimal sign is a comma.
    ui.txt_ultimo_peso->setText(
        QString::number(Peso, 'f', 3).replace(u'.', QLocale().decimalPoint()));
    ui.txt_ultima_resposta->setText(RespostaLegivel(Resposta));
    if (Peso > 0) {
        ui.mem_mensagem->setPlainText(QStringLiteral("Leitura OK !"));
        return;
    }
    // Without a positive weight, the last value read by the scale object serves as a status code.
    // trunc cuts towards zero to get the whole number the cases compare: -2.0 gives -2, negative
    // weight, and 0 stands for no answer in time.
    switch (static_cast<int>(std::trunc(m_balanca.UltimoPesoLido()))) {
    case -10:
        ui.mem_mensagem->setPlainText(QStringLiteral("Sobrepeso !"));
        break;
    case -2:
        ui.mem_mensagem->setPlainText(QStringLiteral("Peso Negativo !"));
        break;
    case -1:
        ui.mem_mensagem->setPlainText(QStringLiteral("Peso Instavel ! \nTente Nova Leitura"));
        break;
    case 0:
        ui.mem_mensagem->setPlainText(
            QStringLiteral("TimeOut !\nColoque o produto sobre a Balança!"));
        break;
    default:
        break;
    }
}
