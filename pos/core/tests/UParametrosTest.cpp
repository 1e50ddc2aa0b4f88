// The settings window on the demo terminal: what it shows, what it saves and
// where, a save the database refuses, the payment forms, the back-office
// import behind the certificate buttons, the printer list of a CUPS server,
// the file and folder buttons and the scale test over a serial line.
#include "UParametros.h"

#include "BalancaFalsa.h"
#include "CupsPrivado.h"
#include "PartidaTeste.h"
#include "RetaguardaTeste.h"
#include "TerminalDemonstracao.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UIniFile.h"
#include "ULog.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using velk::teste::RoteiroModal;

namespace {

// Turns the text into a std::string, which googletest prints readably when a comparison fails.
std::string s(const QString& t) {
    return t.toStdString();
}

// The demo terminal, the two data modules connected to it and the state a
// login of the administrator on terminal 1 leaves.
struct MundoParametros {
    // The terminal database is connected directly, without DataModuleCreate, so no login appears.
    // The globals are set here because they outlive each test and the settings window writes to
    // several of them; a new world must not inherit what the previous test saved. The version 1271
    // is also part of the message box title that the tests wait for.
    MundoParametros() {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        velk = std::make_unique<TDMVELK>();
        dm = std::make_unique<TDM>();
        dm->IBDatabase.Server = QStringLiteral("127.0.0.1");
        dm->IBDatabase.Database = banco.terminal().caminho();
        dm->IBDatabase.Connect();
        CodEmpresa = 1;
        CodCaixa = 1;
        SerieNFCe = 1;
        MultiEmpresa = false;
        VersaoBanco = QStringLiteral("1271");
        VersaoPrograma = QStringLiteral("1271");
        RazaoEmpresa = QStringLiteral("MERCADINHO BOA VISTA LTDA");
        IEEmpresa = QStringLiteral("0012345670081");
        CNPJEmitente = QStringLiteral("11222333000181");
        ImpressoraNFCe.clear();
        ModeloImpressora = 1;
        PapelTamanho = QStringLiteral("80mm");
    }
    // The data modules hold connections to the databases owned by `banco`, so they go first, in
    // the reverse order of their creation.
    ~MundoParametros() {
        dm.reset();
        velk.reset();
    }
    // A row of the terminal database, values trimmed and joined by "|".
    QString linha(const QString& consulta) {
        // Returns the first row only, and an empty text when the query finds none. A comparison
        // with an expected row then fails instead of reading past the end.
        return velk::teste::LinhasDaConsulta(dm->IBDatabase.Banco(), consulta).value(0);
    }
    QString valor(const QString& consulta) { return banco.valor(consulta).toString().trimmed(); }

    // Declared first, so it is built before the data modules and destroyed after them.
    velk::teste::TerminalDemonstracao banco;
    std::unique_ptr<TDMVELK> velk;
    std::unique_ptr<TDM> dm;
};

// A missing widget is reported by name and null is still returned, because googletest's ASSERT
// macros cannot be used in a function that returns a value. The window is passed in so that two
// windows open at once can be told apart.
template <typename T> T* Campo(QWidget& janela, const char* nome) {
    T* w = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

QStringList Itens(QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

// Leaves a picture of every page of the window.
void GuardaPaginas(TfrmParametros& janela, const QString& prefixo) {
    auto* paginas = Campo<QTabWidget>(janela, "PageControl1");
    // The page on show is remembered and put back at the end, so taking pictures does not change
    // what the rest of the test sees.
    const int atual = paginas->currentIndex();
    for (int i = 0; i < paginas->count(); ++i) {
        paginas->setCurrentIndex(i);
        QString nome = paginas->tabText(i).toLower();
        // Each run of characters outside a-z and 0-9 becomes one hyphen, to give a plain file
        // name. Accented letters count as such characters: "Impressão/Gaveta" gives
        // "impress-o-gaveta". The page number in front, starting at 1, keeps the names distinct.
        nome.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        teste::GuardaTela(janela, prefixo + QStringLiteral("-%1-").arg(i + 1) + nome);
    }
    paginas->setCurrentIndex(atual);
}

// Clicks a check box as the operator does.
void Clica(QCheckBox* c) {
    // A real mouse click also raises the signals that setChecked() alone does not. It lands 6
    // pixels from the left edge, on the box itself, because a check box ignores clicks in the
    // empty space to the right of its text.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
}

} // namespace

// The demo settings as shown, and a save with nothing changed but the empty
// number, the empty series, the copy box and the footer: the acceptance cases.
TEST(Parametros, DemonstracaoMostraEGrava) {
    MundoParametros m;
    // The values are chosen to exercise the window's fallbacks: a missing baud rate must show as
    // 19200 and a code length of 1, which the list does not offer, as 4. Series 2 and number 41
    // differ from the 1 that a save with empty fields writes. All this must be in place before the
    // window loads.
    m.banco.sql(QStringLiteral(
        "UPDATE PARAMETROS SET MOSTRAR_SOMENTE_PROD_COM_EST = 'S', IMPORTA_DAV_AVISO_ESTOQUE = "
        "'N', "
        "COPIA_XML_CLIENTE = 'S', LOCAL_XML_CLIENTE = '/srv/contabilidade', "
        "TAMANHO_CODIGO_BALANCA = 1;"
        "UPDATE CAIXA SET PORTA_BALANCA = 3, BAUD_BALANCA = NULL, NFCE_SERIE = 2, NFCE_NUMERO = 41 "
        "WHERE COD_CAI = 1;"));
    SerieNFCe = 2;
    TfrmParametros janela;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Configurações do VELK NFC-e"));
    EXPECT_EQ(Campo<QTabWidget>(janela, "PageControl1")->currentWidget()->objectName(), "TabGeral");

    // Geral
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_ambiente")->currentText(), "HOMOLOGAÇÃO");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_caixa")->currentText(), "001");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_serie")->currentText(), "2");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_prox_nfce")->text(), "41");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_razao")->text(), "MERCADINHO BOA VISTA LTDA");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_cnpj")->text(), "11222333000181");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_num_serie")->text(), "5A3D1C0E9B7F2A4100C1D2E3");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_csc_id")->text(), "000001");
    auto* token = Campo<QLineEdit>(janela, "txt_csc_token");
    EXPECT_EQ(token->text(), "0123456789ABCDEF0123456789ABCDEF0123");
    // The token is loaded in full but shown masked, so its text can be compared here although the
    // operator cannot read it.
    EXPECT_EQ(token->echoMode(), QLineEdit::Password) << "o CSC não aparece";
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_db_velk")->text(), m.banco.retaguarda().endereco());
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_db_nfce")->text(), m.banco.terminal().endereco());
    // isVisibleTo() asks whether the label would show inside the window, taking into account
    // hidden parents up to it, and does not depend on the window being on the screen.
    EXPECT_FALSE(Campo<QLabel>(janela, "lbl_multiemp")->isVisibleTo(&janela));
    EXPECT_TRUE(Campo<QCheckBox>(janela, "chk_copia_xml")->isChecked());
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_local_xml")->text(), "/srv/contabilidade");
    EXPECT_TRUE(Campo<QLineEdit>(janela, "txt_local_xml")->isEnabled());
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_pasta_nfce")->text(), "C:\\VELKFRENTE\\NFCe");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_pasta_pdf")->text(), "C:\\VELKFRENTE\\NFCe\\PDFs");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_versao")->text(), "1271");
    // WebServices: every name of each enumeration, in order.
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_uf")->currentText(), "MG");
    // The order of these lists matters as much as their contents, since the position of an entry
    // is what is stored: ve400 is the fourth of `cmb_versao_df` and is saved as 3. An entry
    // inserted in the middle would give old saved numbers another meaning.
    const struct {
        const char* lista;
        int quantos;
        const char* primeiro;
        const char* ultimo;
    } listas[] = {{"cmb_ssltype", 8, "LT_all", "LT_SSHv2"},
                  {"cmb_cryptlib", 5, "cryNone", "cryCNGCrypt"},
                  {"cmb_httplib", 5, "httpNone", "httpIndy"},
                  {"cmb_ssllib", 6, "libNone", "libCustom"},
                  {"cmb_xmlsignlib", 5, "xsNone", "xsLibXml2"},
                  {"cmb_versao_df", 4, "ve200", "ve400"},
                  {"cmb_versao_qrcode", 4, "veqr000", "veqr300"},
                  {"cmb_modelo_impressora", 14, "ppTexto", "ppExterno"},
                  {"cmb_modelo_balanca", 40, "balNenhum", "balRamuza"}};
    // value() returns an empty text for an index out of range, so a list that is too short fails
    // its comparisons without stopping the loop, and the remaining lists are still checked.
    for (const auto& l : listas) {
        const QStringList itens = Itens(Campo<QComboBox>(janela, l.lista));
        EXPECT_EQ(itens.size(), l.quantos) << l.lista;
        EXPECT_EQ(itens.value(0), l.primeiro) << l.lista;
        EXPECT_EQ(itens.value(l.quantos - 1), l.ultimo) << l.lista;
    }
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_versao_df")->currentText(), "ve400");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_timeout")->currentText(), "10000") << "0 mostra 10000";
    // Impressão/Gaveta
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_modelo_impressora")->currentText(), "ppEscPosEpson");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_bobina")->currentText(), "80mm");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_tipo_impressao")->currentText(), "BOBINA");
    EXPECT_EQ(Campo<QPlainTextEdit>(janela, "txt_rodape")->toPlainText(), "VOLTE SEMPRE");
    // Balança/Peso
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_porta_balanca")->currentText(), "COM3");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_baud_balanca")->currentText(), "19200");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_digitos_balanca")->currentText(), "4");
    // The sample barcode has 13 characters: the leading 2, one x for each digit of the product
    // code, here 4, and 8 more digits.
    EXPECT_EQ(Campo<QLabel>(janela, "lbl_exemplo_balanca")->text(), "2xxxx01234567");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_timeout_balanca")->text(), "2000");
    // Formas de pagamento of terminal 1
    auto* grade = Campo<QTableWidget>(janela, "grd_formas");
    // The expected number of rows comes from the database, limited to terminal 1, so the test does
    // not depend on how many forms the demo data holds.
    ASSERT_EQ(grade->rowCount(),
              m.valor("SELECT COUNT(*) FROM INDICE_FORMA_PAGAMENTO WHERE COD_CAIXA = 1").toInt());
    EXPECT_EQ(grade->horizontalHeaderItem(4)->text(), "ATIVO");
    EXPECT_EQ(s(grade->item(0, 0)->text() + u'|' + grade->item(0, 1)->text() + u'|' +
                grade->item(0, 2)->text() + u'|' + grade->item(0, 4)->text()),
              "1|DINHEIRO|DN|S");
    // Tema and Parâmetros
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_skin")->currentText(), "PADRAO");
    EXPECT_FALSE(Campo<QCheckBox>(janela, "chk_estoque_negativo")->isChecked());
    EXPECT_TRUE(Campo<QCheckBox>(janela, "chk_somente_com_estoque")->isChecked());
    EXPECT_FALSE(Campo<QCheckBox>(janela, "chk_dav_aviso_estoque")->isChecked());
    // The hidden pages keep their contents hidden.
    EXPECT_FALSE(Campo<QWidget>(janela, "pnl_pix")->isVisibleTo(&janela));
    EXPECT_FALSE(Campo<QGroupBox>(janela, "grp_tef")->isVisibleTo(&janela));
    EXPECT_FALSE(Campo<QGroupBox>(janela, "grp_logo_restaurante")->isVisibleTo(&janela));
    GuardaPaginas(janela, QStringLiteral("parametros"));

    // Both fields are emptied to reach the fallbacks of the save: the number 41 and the series 2
    // are to be replaced by 1 and 1, not kept and not stored as zero.
    Campo<QLineEdit>(janela, "txt_prox_nfce")->clear();
    Campo<QComboBox>(janela, "cmb_serie")->setCurrentText(QString());
    // Unticking the copy box disables the folder field at once. On saving, the folder goes back to
    // the default one, so /srv/contabilidade must not survive.
    Clica(Campo<QCheckBox>(janela, "chk_copia_xml"));
    EXPECT_FALSE(Campo<QLineEdit>(janela, "txt_local_xml")->isEnabled());
    Campo<QPlainTextEdit>(janela, "txt_rodape")->setPlainText(QStringLiteral("  OBRIGADO!  \n"));
    Campo<QPushButton>(janela, "cmd_gravar")->click();
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(janela.result(), QDialog::Accepted);

    // Besides the copied values this row shows what the save corrects: the footer loses its outer
    // spaces and line break, the timeout of 0 becomes the 10000 that was displayed, and the code
    // length of 1 becomes 4.
    EXPECT_EQ(
        s(m.linha(QStringLiteral("SELECT MOSTRAR_SOMENTE_PROD_COM_EST, IMPORTA_DAV_AVISO_ESTOQUE, "
                                 "SAIDAS_ESTOQUE_NEGATIVO, COPIA_XML_CLIENTE, LOCAL_XML_CLIENTE, "
                                 "NFCE_OBSERVACAO, N_TENTATIVAS_REENVIO, ENVIO_TIMEOUT, VERSAO_DF, "
                                 "VERSAO_QRCODE, TAMANHO_CODIGO_BALANCA FROM PARAMETROS"))),
        "S|N|N|N|C:\\VELKFRENTE\\XMLs\\AUTORIZADOS|OBRIGADO!|0|10000|3|3|4");
    EXPECT_EQ(s(m.linha(QStringLiteral(
                  "SELECT NFCE_NUMERO, NFCE_SERIE, PORTA_BALANCA, INDICE_BALANCA, BAUD_BALANCA, "
                  "NFCE_IMP_MODELO, NFCE_PAPEL_TAMANHO, NFCE_TIPO_IMPRESSAO FROM CAIXA WHERE "
                  "COD_CAI = 1"))),
              "1|1|3|0|19200|1|80mm|BOBINA");
    // The globals must follow the database in the same save, because the running program reads
    // them and does not load the settings again.
    EXPECT_EQ(SerieNFCe, 1);
    EXPECT_FALSE(CopiaXMLClienteAtivo);
    EXPECT_EQ(LocalXMLCliente, "C:\\VELKFRENTE\\XMLs\\AUTORIZADOS");
    EXPECT_EQ(PortaBalanca, 3);
    EXPECT_TRUE(SomenteComEstoque);
    EXPECT_FALSE(ImportaDAVAvisoEstoque);
    // The list shows the theme in capitals, but CONF.INI receives it in lower case.
    EXPECT_EQ(ConfIni::Le(ConfIni::SKIN), "padrao");
}

// Every check box reaches its column or key and its state variable, both ways.
TEST(Parametros, CaixasDeMarcarGravamSuasColunasEVariaveis) {
    // `origem` names where the value is stored. The INI form has three parts, "INI:section:key",
    // which the check below splits at the colons. `variavel` is null for the boxes that have no
    // global of their own.
    struct Caso {
        const char* caixa;
        const char* origem; // "TABELA.COLUNA" or "INI"
        bool* variavel;
    };
    // The order counts: chk_estoque_negativo can pull along the two stock boxes, so it comes
    // before them and their own values are set last. Placed after them, it could undo what the
    // test has just set.
    const Caso casos[] = {
        {"chk_selcli", "INI:VENDAS:SELCLI", &SelecionaCliente},
        {"chk_pqsempre", "INI:ConfiguracaoLocal:PQSEMPRE", &PQSempre},
        {"chk_estoque_negativo", "PARAMETROS.SAIDAS_ESTOQUE_NEGATIVO", &VendeEstoqueNegativo},
        {"chk_somente_com_estoque", "PARAMETROS.MOSTRAR_SOMENTE_PROD_COM_EST", &SomenteComEstoque},
        {"chk_dav_aviso_estoque", "PARAMETROS.IMPORTA_DAV_AVISO_ESTOQUE", &ImportaDAVAvisoEstoque},
        {"chk_inutilizar_auto", "PARAMETROS.INUTILIZAR_NFCE_AUTO", &InutilizarNFCeAuto},
        {"chk_enviar_auto", "PARAMETROS.ENVIAR_NFCE_AUTO", &EnviarNFCeAuto},
        {"chk_aviso_backup", "PARAMETROS.AVISO_BACKUP_CLOSE", &AvisoBackupClose},
        {"chk_base_icms_xml", "PARAMETROS.BASE_ICMS_XML", &BaseICMSXML},
        {"chk_senha_desconto", "PARAMETROS.SENHA_DESCONTO", &SenhaDesconto},
        {"chk_buscar_codbarras", "PARAMETROS.BUSCAR_SEMPRE_CODBARRAS", &BuscarSempreCodBarras},
        {"chk_abre_busca_produto", "PARAMETROS.ABRE_BUSCA_PRODUTO_SEMPRE", &AbreBuscaProdutoSempre},
        {"chk_baixa_kit", "PARAMETROS.BAIXA_PRODUTO_COMPOSTO_KIT", &BaixaProdutoCompostoKit},
        {"chk_reforma_tributaria", "PARAMETROS.REFORMA_TRIBUTARIA", &ReformaTributaria},
        {"chk_importa_user", "PARAMETROS.IMPORTA_USER_AUTO", nullptr},
        {"chk_cert_velk", "PARAMETROS.CHK_CERT_VELK", nullptr},
        {"chk_copia_xml", "PARAMETROS.COPIA_XML_CLIENTE", &CopiaXMLClienteAtivo},
        {"chk_truncar", "CAIXA.TRUNCAR_CAI", &TruncarValores},
        {"chk_aviso_impressao", "CAIXA.NFCE_AVISO_IMPRESSAO", &AvisoImpressao},
        {"chk_imp_resumida", "CAIXA.NFCE_IMP_RESUMIDA", &ImpressaoResumida},
        {"chk_abre_gaveta", "CAIXA.NFCE_ABRE_GAVETA_FINAL", &AbreGavetaFinal},
    };
    MundoParametros m;
    // Compares the stored text and the global with the same expected state, S with true and N with
    // false, for the whole table. An entry without a global is compared by its stored text alone.
    const auto confere = [&](bool esperado) {
        for (const Caso& c : casos) {
            const QString origem = QString::fromLatin1(c.origem);
            QString gravado;
            if (origem.startsWith(u"INI:")) {
                const QStringList partes = origem.split(u':');
                gravado = TDM::LeIni(ConfIni::Caminho(), partes[1], partes[2]);
            } else {
                const QStringList partes = origem.split(u'.');
                gravado =
                    m.valor(QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(partes[1], partes[0]));
            }
            EXPECT_EQ(s(gravado), esperado ? "S" : "N") << c.caixa;
            if (c.variavel) {
                EXPECT_EQ(*c.variavel, esperado) << c.caixa;
            }
        }
    };
    // The pass that ticks the boxes comes first and the one that unticks them second, so the
    // second pass starts from stored S values and cannot succeed merely because the columns held
    // N.
    for (const bool marcar : {true, false}) {
        TfrmParametros janela;
        janela.show();
        for (const Caso& c : casos) {
            Campo<QCheckBox>(janela, c.caixa)->setChecked(marcar);
            if (c.variavel)
                *c.variavel = !marcar; // the save must set it
        }
        Campo<QPushButton>(janela, "cmd_gravar")->click();
        ASSERT_EQ(janela.result(), QDialog::Accepted);
        confere(marcar);
        // What was saved shows again.
        TfrmParametros outra;
        // A second window reads everything back from storage. Comparing the first one would only
        // repeat what the test itself had set.
        outra.show();
        for (const Caso& c : casos)
            EXPECT_EQ(Campo<QCheckBox>(outra, c.caixa)->isChecked(), marcar) << c.caixa;
        outra.reject();
    }
}

// The lists and texts reach their columns, keys and state variables.
TEST(Parametros, ListasETextosGravamSuasColunas) {
    MundoParametros m;
    TfrmParametros janela;
    janela.show();
    const auto lista = [&](const char* nome) { return Campo<QComboBox>(janela, nome); };
    // The chosen entries lie away from the first position where the list allows it, so a list that
    // was not saved, or was saved to a neighbouring column, changes the expected row.
    lista("cmb_ssltype")->setCurrentText(QStringLiteral("LT_TLSv1_2"));
    lista("cmb_cryptlib")->setCurrentText(QStringLiteral("cryOpenSSL"));
    lista("cmb_httplib")->setCurrentText(QStringLiteral("httpOpenSSL"));
    lista("cmb_ssllib")->setCurrentText(QStringLiteral("libCustom"));
    lista("cmb_xmlsignlib")->setCurrentText(QStringLiteral("xsLibXml2"));
    lista("cmb_versao_df")->setCurrentText(QStringLiteral("ve310"));
    lista("cmb_versao_qrcode")->setCurrentText(QStringLiteral("veqr200"));
    // The number of attempts and the timeout are left empty on purpose; the save must write 1 and
    // 20000 for them. This is a different fallback from the 10000 shown for a stored timeout of 0.
    lista("cmb_reenviar")->setCurrentText(QString());
    lista("cmb_timeout")->setCurrentText(QString());
    lista("cmb_impressora")->setCurrentText(QStringLiteral(" Balcao "));
    lista("cmb_modelo_impressora")->setCurrentText(QStringLiteral("ppEscBematech"));
    lista("cmb_bobina")->setCurrentText(QStringLiteral("48mm"));
    lista("cmb_tipo_impressao")->setCurrentText(QStringLiteral("A4"));
    lista("cmb_modelo_balanca")->setCurrentText(QStringLiteral("balToledo"));
    lista("cmb_porta_balanca")->setCurrentText(QStringLiteral("COM10"));
    lista("cmb_baud_balanca")->setCurrentText(QStringLiteral("9600"));
    lista("cmb_digitos_balanca")->setCurrentText(QStringLiteral("6"));
    // Choosing 6 digits must redraw the sample at once: the 2, six x and six digits again make 13
    // characters.
    EXPECT_EQ(Campo<QLabel>(janela, "lbl_exemplo_balanca")->text(), "2xxxxxx234567");
    lista("cmb_skin")->setCurrentText(QStringLiteral("PERSONALIZADO"));
    // The path has capitals in its folder and file name, which must reach the database unchanged,
    // as file names on Linux depend on case. The other logo is emptied, and the save then stores
    // the path of the standard logo under the program folder.
    Campo<QLineEdit>(janela, "txt_logo_nfce")->setText(QStringLiteral("/srv/Logos/Loja.JPG"));
    Campo<QLineEdit>(janela, "txt_logo_principal")->clear();
    Campo<QLineEdit>(janela, "txt_db_velk")->setText(QStringLiteral("10.0.0.5:/dados/VELK.FDB"));
    // Set to 1 so that the check after the save means something: the database receives 2 for
    // ppEscBematech, while the global has to stay at 1.
    ModeloImpressora = 1;
    Campo<QPushButton>(janela, "cmd_gravar")->click();
    ASSERT_EQ(janela.result(), QDialog::Accepted);

    // The lists are stored by position, counted from 0: LT_TLSv1_2 gives 5, cryOpenSSL 1,
    // httpOpenSSL 3, libCustom 5, xsLibXml2 4, and ve310 and veqr200 2 each. The digits of the
    // code are stored as the number chosen, 6.
    EXPECT_EQ(s(m.linha(QStringLiteral(
                  "SELECT SSLTYPE, CRYPTLIB, HTTPLIB, SSLLIB, XMLSIGNLIB, VERSAO_DF, "
                  "VERSAO_QRCODE, N_TENTATIVAS_REENVIO, ENVIO_TIMEOUT, TAMANHO_CODIGO_BALANCA, "
                  "CAMINHO_LOGOMARCA_DANFE FROM PARAMETROS"))),
              "5|1|3|5|4|2|2|1|20000|6|/srv/Logos/Loja.JPG");
    // The printer was typed with a space on each side and is stored without them. The port keeps
    // only the number of COM10, and balToledo is stored as its position, 2.
    EXPECT_EQ(s(m.linha(QStringLiteral(
                  "SELECT NFCE_IMPRESSORA, NFCE_IMP_MODELO, NFCE_PAPEL_TAMANHO, "
                  "NFCE_TIPO_IMPRESSAO, INDICE_BALANCA, PORTA_BALANCA, BAUD_BALANCA FROM CAIXA "
                  "WHERE COD_CAI = 1"))),
              "Balcao|2|48mm|A4|2|10|9600");
    EXPECT_EQ(s(m.valor(QStringLiteral("SELECT DISTINCT CAMINHO_FOTO_EMP FROM EMPRESA"))),
              s(velk::PastaPrograma() + "Skin/padrao/logo_velk.jpg"));
    EXPECT_EQ(VersaoDFe, 2);
    EXPECT_EQ(VersaoQRCodeNFCe, 2);
    EXPECT_EQ(TentativasReenvio, 1);
    EXPECT_EQ(EnvioTimeout, 20000);
    EXPECT_EQ(ImpressoraNFCe, "Balcao");
    EXPECT_EQ(PapelTamanho, "48mm");
    EXPECT_EQ(TipoImpressao, "A4");
    EXPECT_EQ(ModeloImpressora, 1) << "o modelo vale a partir do próximo início";
    EXPECT_EQ(IndiceBalanca, 2);
    EXPECT_EQ(PortaBalanca, 10);
    EXPECT_EQ(BaudBalanca, 9600);
    EXPECT_EQ(TamanhoCodigoBalanca, 6);
    EXPECT_EQ(ConfIni::Le(ConfIni::SKIN), "personalizado");
    EXPECT_EQ(ConfIni::Le(ConfIni::CaminhoBancoVELK), "10.0.0.5:/dados/VELK.FDB");
}

// A footer longer than its column: the save is refused as a whole, the
// error shows and the window stays open with what was typed.
TEST(Parametros, RodapeLongoDesfazTudoEMantemAJanela) {
    MundoParametros m;
    // Joins the rows of the three tables the save writes to into one text, so a change in a single
    // column of any of them shows up as a difference.
    const auto retrato = [&] {
        return m.linha(QStringLiteral("SELECT * FROM PARAMETROS")) + u'\n' +
               m.linha(QStringLiteral("SELECT * FROM EMPRESA")) + u'\n' +
               m.linha(QStringLiteral("SELECT * FROM CAIXA WHERE COD_CAI = 1"));
    };
    const QString antes = retrato();
    // CONF.INI is kept byte by byte and closed before the window opens, so that it can be compared
    // exactly and is not held open during the save.
    QFile conf(ConfIni::Caminho());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray iniAntes = conf.readAll();
    conf.close();
    SerieNFCe = 1;
    VendeEstoqueNegativo = false;

    TfrmParametros janela;
    janela.show();
    // One change is made for each place the save reaches: the terminal row, the company's logo,
    // the parameters and CONF.INI. If part of the save slipped through before the footer was
    // refused, one of the comparisons below would catch it.
    Campo<QComboBox>(janela, "cmb_serie")->setCurrentText(QStringLiteral("5"));
    Campo<QLineEdit>(janela, "txt_prox_nfce")->setText(QStringLiteral("77"));
    Campo<QLineEdit>(janela, "txt_logo_principal")->setText(QStringLiteral("/srv/outra.jpg"));
    Clica(Campo<QCheckBox>(janela, "chk_estoque_negativo"));
    Clica(Campo<QCheckBox>(janela, "chk_selcli"));
    // 600 characters do not fit the footer's column, so the refusal comes from the database and
    // not from a check in the window.
    Campo<QPlainTextEdit>(janela, "txt_rodape")->setPlainText(QString(600, u'X'));
    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_gravar")->click();
    }
    // Only one word of the database's own message is looked for, without regard to case, since the
    // rest of its wording belongs to the server.
    EXPECT_TRUE(texto.contains(QStringLiteral("truncation"), Qt::CaseInsensitive)) << s(texto);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(Campo<QPlainTextEdit>(janela, "txt_rodape")->toPlainText().size(), 600);
    // Everything must be as before: the tables through the rollback, and CONF.INI and the globals
    // because they may be written only after the database has accepted the whole save. Writing
    // them earlier would leave them out of step with the tables.
    EXPECT_EQ(s(retrato()), s(antes));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_EQ(conf.readAll(), iniAntes);
    EXPECT_EQ(SerieNFCe, 1);
    EXPECT_FALSE(VendeEstoqueNegativo);
    teste::GuardaTela(janela, QStringLiteral("parametros-erro-rodape"));

    // Corrected, the same window saves.
    Campo<QPlainTextEdit>(janela, "txt_rodape")->setPlainText(QStringLiteral("VOLTE SEMPRE"));
    Campo<QPushButton>(janela, "cmd_gravar")->click();
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    // The series and the number were typed before the failed attempt and not again, so 5 and 77
    // show that the window kept them and that the second save starts from a usable state.
    EXPECT_EQ(s(m.linha(QStringLiteral("SELECT NFCE_SERIE, NFCE_NUMERO FROM CAIXA WHERE "
                                       "COD_CAI = 1"))),
              "5|77");
    EXPECT_EQ(SerieNFCe, 5);
    EXPECT_TRUE(VendeEstoqueNegativo);
}

// "Vender produtos com estoque negativo" pulls the two stock boxes along;
// "Próxima NFC-e" takes digits only.
TEST(Parametros, AcoplamentosEDigitos) {
    MundoParametros m;
    TfrmParametros janela;
    janela.show();
    auto* negativo = Campo<QCheckBox>(janela, "chk_estoque_negativo");
    auto* somente = Campo<QCheckBox>(janela, "chk_somente_com_estoque");
    auto* dav = Campo<QCheckBox>(janela, "chk_dav_aviso_estoque");
    // The two boxes start in the opposite of the state the click must give them, so both changes
    // can be seen.
    somente->setChecked(true);
    dav->setChecked(false);
    Clica(negativo);
    EXPECT_TRUE(negativo->isChecked());
    EXPECT_TRUE(dav->isChecked());
    EXPECT_FALSE(somente->isChecked());
    // Ticked again by hand before the switch is turned off. The click then has to untick the DAV
    // warning and leave this box ticked.
    somente->setChecked(true);
    Clica(negativo);
    EXPECT_FALSE(dav->isChecked());
    EXPECT_TRUE(somente->isChecked());

    auto* numero = Campo<QLineEdit>(janela, "txt_prox_nfce");
    numero->clear();
    // The letter, the hyphen and the space are dropped, which leaves 1234. The Backspace then
    // removes the 4, showing that the filter lets editing keys through.
    QTest::keyClicks(numero, QStringLiteral("12a-3 4"));
    QTest::keyClick(numero, Qt::Key_Backspace);
    EXPECT_EQ(numero->text(), "123");

    // The sample keeps 13 characters whatever the length: as the x part grows, the tail gets
    // shorter from the left. Two digits leave 0001234567 and six leave 234567.
    for (const auto& [digitos, exemplo] :
         {std::pair{2, "2xx0001234567"}, std::pair{3, "2xxx001234567"},
          std::pair{4, "2xxxx01234567"}, std::pair{5, "2xxxxx1234567"},
          std::pair{6, "2xxxxxx234567"}})
        EXPECT_EQ(TfrmParametros::ExemploBalanca(digitos), exemplo);
    janela.reject();
}

// Payment forms: nothing selected, a new PIX form, and switching one off.
TEST(Parametros, FormasDePagamento) {
    MundoParametros m;
    TfrmParametros janela;
    janela.show();
    // The page has to be the current one, because isVisible() is false for widgets on a page that
    // is not on show, and the group of the new form is checked that way.
    Campo<QTabWidget>(janela, "PageControl1")
        ->setCurrentWidget(Campo<QWidget>(janela, "TabFormas"));
    auto* grade = Campo<QTableWidget>(janela, "grd_formas");
    const int formas = grade->rowCount();
    // Clears the current cell, which the grid may have after loading, so the button meets the case
    // of no row being selected.
    grade->setCurrentCell(-1, -1);
    {
        QString texto;
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_desativar_forma")->click();
        EXPECT_EQ(texto, "Nenhuma Forma de Pagamento selecionada!");
    }

    Campo<QPushButton>(janela, "cmd_adicionar_forma")->click();
    auto* grupo = Campo<QGroupBox>(janela, "grp_nova_forma");
    EXPECT_TRUE(grupo->isVisible());
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_tipo_forma")->currentText(), "Selecione");
    // The 17 entries are the prompt "Selecione" and the 16 types that TiposDeFormaDePagamento goes
    // through.
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_tipo_forma")->count(), 17);
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_tef_forma")->currentText(), "NAO");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_status_forma")->currentText(), "ATIVO");
    // While a new form is being entered, the button that acts on the grid is locked. It must come
    // back after the save.
    EXPECT_FALSE(Campo<QPushButton>(janela, "cmd_ativar_forma")->isEnabled());
    Campo<QComboBox>(janela, "cmb_tipo_forma")
        ->setCurrentText(QStringLiteral("17 - PAGAMENTO INSTANTANEO (PIX)"));
    teste::GuardaTela(janela, QStringLiteral("parametros-nova-forma"));
    // Read before saving: the new form must take the highest code so far plus one.
    const int codigo = m.valor("SELECT MAX(CODIGO) FROM FORMAS_PAGAMENTO").toInt() + 1;
    Campo<QPushButton>(janela, "cmd_gravar_forma")->click();
    EXPECT_FALSE(grupo->isVisible());
    EXPECT_TRUE(Campo<QPushButton>(janela, "cmd_ativar_forma")->isEnabled());
    // One save writes two tables: the form itself, and its index row for company 1 and terminal 1.
    // The index 17 comes from the number at the start of the chosen entry. The join returns
    // nothing if either row is missing.
    EXPECT_EQ(s(m.linha(QStringLiteral(
                  "SELECT F.CODIGO, F.DESCRICAO, F.TIPO, F.USA_TEF, F.ABRE_GAVETA, "
                  "F.USAR_CONTAS_RECEBER, F.USAR_CONTAS_PAGAR, F.TABELA_PRECO, "
                  "F.CONCEDER_DESCONTO, F.USAR_PAF_ECF, I.COD_CAIXA, I.COD_EMP, I.INDICE, "
                  "I.DESCRICAO_ECF FROM FORMAS_PAGAMENTO F JOIN INDICE_FORMA_PAGAMENTO I ON "
                  "I.COD_FORMA = F.CODIGO WHERE F.CODIGO = (SELECT MAX(CODIGO) FROM "
                  "FORMAS_PAGAMENTO)"))),
              s(QString::number(codigo) + "|PIX|PX|N|S|S|S|0|S|S|1|1|17|PIX"));
    // The grid is loaded again with the new form in its last row, so the old row count is also the
    // index of that row. The assertion protects the item() calls that follow, which would return
    // null for a missing row.
    ASSERT_EQ(grade->rowCount(), formas + 1);
    const int nova = formas;
    EXPECT_EQ(grade->item(nova, 0)->text().toInt(), codigo);
    EXPECT_EQ(grade->item(nova, 1)->text(), "PIX");

    // Switched off and on again through the grid.
    const QString ativa =
        QStringLiteral("SELECT USAR_PAF_ECF FROM FORMAS_PAGAMENTO WHERE CODIGO = %1").arg(codigo);
    // The row is selected by hand because both buttons act on the selected form. Its state is kept
    // in USAR_PAF_ECF and shown in the ATIVO column, and the second click relies on the row still
    // being selected after the first.
    grade->selectRow(nova);
    Campo<QPushButton>(janela, "cmd_desativar_forma")->click();
    EXPECT_EQ(s(m.valor(ativa)), "N");
    EXPECT_EQ(grade->item(nova, 4)->text(), "N");
    Campo<QPushButton>(janela, "cmd_ativar_forma")->click();
    EXPECT_EQ(s(m.valor(ativa)), "S");
    teste::GuardaTela(janela, QStringLiteral("parametros-formas"));

    // No type chosen: nothing recorded.
    Campo<QPushButton>(janela, "cmd_adicionar_forma")->click();
    {
        // The type list is back at "Selecione" for a second entry. The save must refuse it and
        // keep the group open for a correction, and cancelling must leave the grid with the same
        // number of rows.
        QString texto;
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_gravar_forma")->click();
        EXPECT_EQ(texto, "Selecione o tipo da Forma de Pagamento!");
    }
    EXPECT_TRUE(grupo->isVisible());
    Campo<QPushButton>(janela, "cmd_cancelar_forma")->click();
    EXPECT_FALSE(grupo->isVisible());
    EXPECT_EQ(grade->rowCount(), formas + 1);
    janela.reject();
}

// The certificate buttons run the back-office import and reload; a back
// office out of reach gives the error box.
TEST(Parametros, BotoesDoCertificado) {
    MundoParametros m;
    // The back office receives a serial number and a token id that the terminal does not have, so
    // the fields can change only if the import really ran.
    m.banco.retaguarda().executaSql(QStringLiteral(
        "UPDATE EMPRESA SET NFE_NUMSERIE_CERT = '7B00AA11', NFCE_ID_TOKEN = '000002';"));
    TfrmParametros janela;
    janela.show();
    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_atualiza_certificado")->click();
    }
    EXPECT_EQ(texto, "Dados atualizado com sucesso!");
    // The import writes to the terminal database, and the open window must then load its fields
    // again without being closed.
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_num_serie")->text(), "7B00AA11");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_csc_id")->text(), "000002");

    ConfIni::Grava(ConfIni::CaminhoBancoVELK, QStringLiteral("127.0.0.1:/nao/existe/VELK.FDB"));
    // The connection left by the successful import is closed as well, so that the next one has to
    // connect again and meets the wrong address.
    m.velk->IBDataVELK.Disconnect();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_atualiza_empresa")->click();
    }
    EXPECT_EQ(texto, "Atenção: Erro na atualização dos dados do VELK!\r\rConfira as "
                     "configurações de conexão e o cadastro do certificado no VELK e tente "
                     "novamente!");
    EXPECT_TRUE(janela.isVisible());
    janela.reject();
}

// The printers of a CUPS server, the terminal's printer selected and the
// default printer named.
TEST(Parametros, ImpressorasDoCups) {
    // The server and its two queues must exist before the window opens, since the list of printers
    // is loaded then.
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << s(cups.erro());
    for (const char* fila : {"Balcao", "Cozinha"})
        ASSERT_TRUE(cups.criaFila(QString::fromLatin1(fila)));
    // CUPS takes the default printer from this variable. It is deliberately not the terminal's
    // printer, so that the label and the selected entry can be told apart. The variable belongs to
    // the whole process and is removed at the end.
    qputenv("PRINTER", "Cozinha");
    MundoParametros m;
    // The paper width of 58mm is not shown under that name: the list must select 48mm for it. The
    // globals below repeat the model and the width, as a login would have loaded them.
    m.banco.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'Balcao', NFCE_IMP_MODELO = 4, "
                               "NFCE_PAPEL_TAMANHO = '58mm' WHERE COD_CAI = 1;"));
    ModeloImpressora = 4;
    PapelTamanho = QStringLiteral("58mm");
    TfrmParametros janela;
    janela.show();
    auto* lista = Campo<QComboBox>(janela, "cmb_impressora");
    EXPECT_EQ(Itens(lista), QStringList({"Balcao", "Cozinha"}));
    EXPECT_EQ(lista->currentText(), "Balcao");
    // The global was emptied when the world was built, so its value here was put there by the
    // opening of the window.
    EXPECT_EQ(ImpressoraNFCe, "Balcao");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_modelo_impressora")->currentText(), "ppEscVox");
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_bobina")->currentText(), "48mm");
    EXPECT_EQ(Campo<QLabel>(janela, "lbl_impressora_padrao")->text(), "Cozinha");
    Campo<QTabWidget>(janela, "PageControl1")
        ->setCurrentWidget(Campo<QWidget>(janela, "TabImpressao"));
    teste::GuardaTela(janela, QStringLiteral("parametros-impressoras-cups"));

    // A printer no longer installed keeps its name.
    ImpressoraNFCe = QStringLiteral("Antiga");
    Campo<QPushButton>(janela, "cmd_atualiza_impressoras")->click();
    EXPECT_EQ(lista->currentText(), "Antiga");
    qunsetenv("PRINTER");
    janela.reject();
}

// The folder and file buttons: titles, start folders, a destination that
// vanished, a logo keeping its name's case and its preview.
TEST(Parametros, BotoesDePastaEArquivo) {
    MundoParametros m;
    const QString skin = velk::PastaPrograma() + QStringLiteral("Skin");
    QDir().mkpath(skin);
    // A real image is written because the test also checks the preview, which stays empty for a
    // file that cannot be decoded.
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(QColor(0x20, 0x60, 0xA0));
    ASSERT_TRUE(logo.save(skin + QStringLiteral("/Logo_Loja.jpg"), "JPG"));
    const QString dados = velk::RaizVelk() + QStringLiteral("/c/VELK/dados");
    QDir().mkpath(dados);
    // An empty file is enough, as the dialog only has to find it; the test does not connect to it.
    QFile(dados + QStringLiteral("/VELK.FDB")).open(QIODevice::WriteOnly);

    TfrmParametros janela;
    janela.show();
    // Builds the answer for a file dialog. The inner function copies its arguments, because it
    // runs later, when this call has already returned. `pasta` receives the folder in which the
    // dialog opened and must still exist then; `sumir` makes the chosen folder vanish.
    const auto escolhe = [](const QString& caminho, QString* pasta = nullptr, bool sumir = false) {
        return [=](QDialog& d) {
            auto& f = static_cast<QFileDialog&>(d);
            if (pasta)
                *pasta = f.directory().absolutePath();
            // Typed into the name field, as an operator would.
            auto* nome = f.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nome, nullptr);
            nome->setText(caminho);
            if (sumir) {
                // rmdir() removes empty folders only, which is enough for the one the test has
                // just created. accept() would notice that it is gone and stay open, hence done().
                QDir().rmdir(caminho);
                d.done(QDialog::Accepted); // past the dialog's own check
            } else {
                d.accept();
            }
        };
    };
    QString inicio;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Localize a logo para impressão na NFC-e"),
                       escolhe(skin + QStringLiteral("/Logo_Loja.jpg"), &inicio));
        Campo<QPushButton>(janela, "cmd_logo_nfce")->click();
    }
    // The dialog has to open in the Skin folder, and the field must keep the capitals of
    // Logo_Loja.jpg.
    EXPECT_EQ(inicio, skin);
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_logo_nfce")->text(), skin + "/Logo_Loja.jpg");
    EXPECT_FALSE(Campo<QLabel>(janela, "img_logo_nfce")->pixmap().isNull());
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Localize a logo da tela principal"),
                       escolhe(skin + QStringLiteral("/Logo_Loja.jpg")));
        Campo<QPushButton>(janela, "cmd_logo_principal")->click();
    }
    EXPECT_FALSE(Campo<QLabel>(janela, "img_logo_principal")->pixmap().isNull());
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Localize o banco de dados do VELK"),
                       escolhe(dados + QStringLiteral("/VELK.FDB"), &inicio));
        Campo<QPushButton>(janela, "cmd_db_velk")->click();
    }
    EXPECT_EQ(inicio, dados);
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_db_velk")->text(), dados + "/VELK.FDB");

    auto* copia = Campo<QCheckBox>(janela, "chk_copia_xml");
    // Brings the box to a known unticked state whatever the demo data holds, so the next click
    // surely ticks it and must enable the folder button.
    if (copia->isChecked())
        Clica(copia);
    EXPECT_FALSE(Campo<QPushButton>(janela, "cmd_local_xml")->isEnabled());
    Clica(copia);
    ASSERT_TRUE(Campo<QPushButton>(janela, "cmd_local_xml")->isEnabled());
    const QString destino = velk::RaizVelk() + QStringLiteral("/contabil");
    QDir().mkpath(destino);
    {
        RoteiroModal roteiro;
        roteiro.espera(QString(), escolhe(destino));
        Campo<QPushButton>(janela, "cmd_local_xml")->click();
    }
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_local_xml")->text(), destino);
    const QString sumida = velk::RaizVelk() + QStringLiteral("/pendrive");
    QDir().mkpath(sumida);
    {
        QString texto;
        RoteiroModal roteiro;
        // Two windows are expected in this order: the folder dialog, and then the message that the
        // chosen folder is not available.
        roteiro.espera(QString(), escolhe(sumida, nullptr, true))
            .espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        Campo<QPushButton>(janela, "cmd_local_xml")->click();
        EXPECT_EQ(texto, "Destino não disponível, VERIFIQUE!");
    }
    // The refused folder must not replace the one chosen before, which is also the one the save
    // below has to store.
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_local_xml")->text(), destino);

    Campo<QPushButton>(janela, "cmd_gravar")->click();
    ASSERT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(s(m.valor("SELECT CAMINHO_LOGOMARCA_DANFE FROM PARAMETROS")),
              s(skin + "/Logo_Loja.jpg"));
    EXPECT_EQ(s(m.valor("SELECT LOCAL_XML_CLIENTE FROM PARAMETROS")), s(destino));
    EXPECT_EQ(LocalXMLCliente, destino);
}

// ---- Scale test over a serial line ----------------------------------------

TEST(Parametros, RespostaDaBalancaLegivel) {
    // The literal is split after \x02 because a hexadecimal escape goes on as long as hexadecimal
    // digits follow, and would swallow the 001234. The length is given as 8: the two control bytes
    // and six digits.
    EXPECT_EQ(TfrmParametros::RespostaLegivel(QByteArray("\x02"
                                                         "001234\x03",
                                                         8)),
              "#2 0 0 1 2 3 4 #3 ");
    // Every byte is followed by a space. Control characters, both quotes, the backquote and byte
    // 127 appear as # and their decimal number, while the space, # itself and ~ stay as they are.
    // A plain # is therefore a lone one with no digits after it.
    EXPECT_EQ(TfrmParametros::RespostaLegivel(QByteArray(" !\"#&'(_`a~\x7f")),
              "  ! #34 # & #39 ( _ #96 a ~ #127 ");
}

TEST(Parametros, TesteDaBalanca) {
    velk::teste::BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa()) << s(balanca.erro());
    MundoParametros m;
    velk::TIniFile ini(ConfIni::Caminho());
    // The Portas section of CONF.INI gives the device behind a COM name. COM3 is pointed at the
    // fake scale, so opening the port reaches it instead of real hardware.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Portas"), QStringLiteral("COM3"), balanca.porta()));
    m.banco.sql(QStringLiteral(
        "UPDATE CAIXA SET INDICE_BALANCA = 2, PORTA_BALANCA = 3, BAUD_BALANCA = 9600 "
        "WHERE COD_CAI = 1;"));
    TfrmParametros janela;
    janela.show();
    Campo<QTabWidget>(janela, "PageControl1")
        ->setCurrentWidget(Campo<QWidget>(janela, "TabBalanca"));
    EXPECT_EQ(Campo<QComboBox>(janela, "cmb_modelo_balanca")->currentText(), "balToledo");
    auto* ativar = Campo<QPushButton>(janela, "cmd_ativar_balanca");
    auto* ler = Campo<QPushButton>(janela, "cmd_ler_peso");
    auto* mensagem = Campo<QPlainTextEdit>(janela, "mem_mensagem");
    auto* peso = Campo<QLineEdit>(janela, "txt_ultimo_peso");
    // The weight can be read only while the scale is active. Activating it swaps the two buttons
    // and locks the configuration, so that port and speed cannot change under an open connection.
    EXPECT_FALSE(ler->isEnabled());
    ativar->click();
    ASSERT_TRUE(janela.Balanca().Ativo());
    EXPECT_FALSE(Campo<QGroupBox>(janela, "grp_config_balanca")->isEnabled());
    EXPECT_FALSE(ativar->isEnabled());
    EXPECT_TRUE(ler->isEnabled());

    // The last three digits are decimals, so 001234 reads as 1,234. The other frames give fixed
    // values that stand for a state and not for a weight: -001250 shows as -2,000 and not as
    // -1,250, an unstable reading as -1,000 and an overload as -10,000. A reading of zero asks for
    // the product to be placed on the scale.
    const struct {
        const char* quadro;
        const char* peso;
        const char* mensagem;
    } casos[] = {
        {"-001250", "-2,000", "Peso Negativo !"},
        {"001234", "1,234", "Leitura OK !"},
        {"SSSSSS", "-10,000", "Sobrepeso !"},
        {"IIIIII", "-1,000", "Peso Instavel ! \nTente Nova Leitura"},
        {"000000", "0,000", "TimeOut !\nColoque o produto sobre a Balança!"},
    };
    int n = 0;
    for (const auto& c : casos) {
        // The fake is told to answer a request byte of 5 with the digits between the bytes 2 and
        // 3. It must be set before the click, which waits for the reading.
        balanca.responde(QByteArray("\x05"), {QByteArray("\x02") + c.quadro + "\x03"});
        ler->click();
        EXPECT_EQ(s(peso->text()), c.peso) << c.quadro;
        EXPECT_EQ(s(mensagem->toPlainText()), c.mensagem) << c.quadro;
        teste::GuardaTela(janela, QStringLiteral("parametros-balanca-%1").arg(++n));
    }
    // The raw answer of the last case is still on show, with its framing bytes made visible as #2
    // and #3.
    EXPECT_EQ(s(Campo<QLineEdit>(janela, "txt_ultima_resposta")->text()), "#2 0 0 0 0 0 0 #3 ");

    Campo<QPushButton>(janela, "cmd_desativar_balanca")->click();
    EXPECT_FALSE(janela.Balanca().Ativo());
    EXPECT_TRUE(ativar->isEnabled());
    EXPECT_FALSE(ler->isEnabled());
    EXPECT_TRUE(peso->text().isEmpty());

    // A port with no device: the error shows and the test stays switched off.
    Campo<QComboBox>(janela, "cmb_porta_balanca")->setCurrentText(QStringLiteral("COM9"));
    // COM9 is mapped to a path that does not exist, so that opening the port fails in the same way
    // on any machine.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Portas"), QStringLiteral("COM9"),
                                velk::RaizVelk() + QStringLiteral("/nao-existe")));
    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        ativar->click();
    }
    EXPECT_FALSE(texto.isEmpty());
    EXPECT_FALSE(janela.Balanca().Ativo());
    // After the failure the configuration must be open again, otherwise the operator could not
    // choose another port.
    EXPECT_TRUE(Campo<QGroupBox>(janela, "grp_config_balanca")->isEnabled());
    EXPECT_FALSE(ler->isEnabled());

    // Closing the window switches an active scale off.
    Campo<QComboBox>(janela, "cmb_porta_balanca")->setCurrentText(QStringLiteral("COM3"));
    ativar->click();
    ASSERT_TRUE(janela.Balanca().Ativo());
    // Leaving by the exit button must release the serial port, because the window object lives on
    // after it is closed and would keep the port from the sale.
    Campo<QPushButton>(janela, "cmd_sair")->click();
    EXPECT_FALSE(janela.Balanca().Ativo());
    EXPECT_EQ(janela.result(), QDialog::Rejected);
}

// The hidden PIX page is filled from CONFIG_PIX, keeps its secrets masked and
// saves nothing; a load of it that fails is passed over.
TEST(Parametros, PaginaPIXOculta) {
    MundoParametros m;
    // The old rows are removed first so that the window can load no other row than this one. Both
    // secrets contain the same word, which lets a single search of the log below find either of
    // them.
    m.banco.sql(QStringLiteral(
        "DELETE FROM CONFIG_PIX;"
        "INSERT INTO CONFIG_PIX (ID, RECEBEDOR_NOME, RECEBEDOR_UF, AUTENTICACAO_MANUAL, "
        "PIX_PSP, TIMEOUT, PROXY_PASS, BANCO_CLIENTID, BANCO_CLIENTSECRET) VALUES (1, "
        "'MERCADINHO BOA VISTA', 'MG', '0', 'ITAU', 30, 'proxy-Segredo', 'cliente-1', "
        "'pix-Segredo');"));
    // The whole row is kept, so that a change in any column would be noticed after the save.
    const QString antes = m.linha(QStringLiteral("SELECT * FROM CONFIG_PIX"));
    TfrmParametros janela;
    janela.show();
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_pix_recebedor_nome")->text(), "MERCADINHO BOA VISTA");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_pix_pix_psp")->text(), "ITAU");
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_pix_timeout")->text(), "30");
    // The stored '0' is what ticks this box, so the column is not to be read as a plain 0 for off.
    EXPECT_TRUE(Campo<QCheckBox>(janela, "chk_pix_autenticacao_manual")->isChecked());
    for (const char* secreto : {"txt_pix_proxy_pass", "txt_pix_banco_clientsecret"})
        EXPECT_EQ(Campo<QLineEdit>(janela, secreto)->echoMode(), QLineEdit::Password) << secreto;
    // A change typed into the hidden page, followed by an accepted save, must leave the table as
    // it was.
    Campo<QLineEdit>(janela, "txt_pix_pix_psp")->setText(QStringLiteral("OUTRO"));
    Campo<QPushButton>(janela, "cmd_gravar")->click();
    ASSERT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(s(m.linha(QStringLiteral("SELECT * FROM CONFIG_PIX"))), s(antes));
    QFile log(velk::ArquivoLog());
    // A log that does not exist passes as well, since the point is that the secrets are not
    // written there.
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray texto = log.readAll();
        EXPECT_FALSE(texto.contains("Segredo"));
    }

    // Without the table the rest of the window still loads.
    m.banco.sql(QStringLiteral("DROP TABLE CONFIG_PIX;"));
    TfrmParametros outra;
    outra.show();
    EXPECT_EQ(Campo<QLineEdit>(outra, "txt_csc_id")->text(), "000001");
    EXPECT_TRUE(Campo<QLineEdit>(outra, "txt_pix_pix_psp")->text().isEmpty());
    outra.reject();
}

// Where the back office's address comes from: the multi-company choice (not
// editable here, not saved) or CONF.INI, with the note of each case; and the
// environment shown.
TEST(Parametros, EnderecoDoVELKEAmbiente) {
    MundoParametros m;
    m.banco.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = 1;"));
    // Kept for both halves of the test: the save in multi-company mode must not touch this
    // address, and the ordinary mode must show it again.
    const QString conf = ConfIni::Le(ConfIni::CaminhoBancoVELK);
    MultiEmpresa = true;
    VelkIP = QStringLiteral("10.1.1.9");
    VelkBanco = QStringLiteral("/dados/LOJA2.FDB");
    {
        TfrmParametros janela;
        janela.show();
        EXPECT_EQ(Campo<QComboBox>(janela, "cmb_ambiente")->currentText(), "PRODUÇÃO");
        auto* campo = Campo<QLineEdit>(janela, "txt_db_velk");
        EXPECT_EQ(campo->text(), "10.1.1.9:/dados/LOJA2.FDB");
        EXPECT_FALSE(campo->isEnabled());
        EXPECT_FALSE(Campo<QPushButton>(janela, "cmd_db_velk")->isVisibleTo(&janela));
        auto* nota = Campo<QLabel>(janela, "lbl_multiemp");
        EXPECT_TRUE(nota->isVisibleTo(&janela));
        EXPECT_EQ(nota->text(), "* Multiemp habilitado, alterações do caminho devem ser "
                                "efetuadas na tela inicial de seleção de empresa!");
        teste::GuardaTela(janela, QStringLiteral("parametros-multiemp"));
        Campo<QPushButton>(janela, "cmd_gravar")->click();
        ASSERT_EQ(janela.result(), QDialog::Accepted);
        // The field showed the address of the chosen company. Storing it would replace the
        // terminal's own address, which is used again as soon as multi-company mode is off.
        EXPECT_EQ(ConfIni::Le(ConfIni::CaminhoBancoVELK), conf);
    }
    MultiEmpresa = false;
    // With the mode switched off through CONF.INI, the field is editable again and the same label
    // carries another note, giving the key as the reason.
    ConfIni::Grava(ConfIni::DESATIVAR_MULTEMP, QStringLiteral("S"));
    TfrmParametros janela;
    janela.show();
    EXPECT_TRUE(Campo<QLineEdit>(janela, "txt_db_velk")->isEnabled());
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_db_velk")->text(), conf);
    EXPECT_EQ(s(Campo<QLabel>(janela, "lbl_multiemp")->text()),
              "ATENÇÃO: MULTIEMP DESATIVADO VIA PARÂMETRO \"DESATIVAR_MULTEMP\" NO CONF.INI DA "
              "NFC-E");
    janela.reject();
}

// A terminal database out of reach when the window opens: the reason shows
// and the window stays usable for leaving.
TEST(Parametros, BancoForaDoArAoAbrir) {
    MundoParametros m;
    // The connection is dropped after the world is complete and before the window is shown, so the
    // failure happens while the window loads.
    m.dm->IBDatabase.Disconnect();
    TfrmParametros janela;
    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1271"), teste::GuardaTexto(texto));
        // The load runs inside show() and its error box is modal, so the script has to be waiting
        // already. The window must still appear afterwards, and its exit button must work.
        janela.show();
    }
    EXPECT_TRUE(texto.contains(QStringLiteral("IBDatabase"))) << s(texto);
    EXPECT_TRUE(janela.isVisible());
    Campo<QPushButton>(janela, "cmd_sair")->click();
    EXPECT_FALSE(janela.isVisible());
}

// Every entry of the type list gives its index, description and kind; TEF
// "SIM" and status "INATIVO" reach their columns.
TEST(Parametros, TiposDeFormaDePagamento) {
    // The stored description is not always the text of the entry: 17 becomes PIX, 18 PICPAY, and
    // 19 loses its "DE". Types without a kind of their own are stored as DN, so the index is what
    // tells them apart. It keeps its leading zero, as in 01.
    const struct {
        const char* entrada;
        const char* gravado; // DESCRICAO|TIPO|INDICE
    } tipos[] = {
        {"01 - DINHEIRO", "DINHEIRO|DN|01"},
        {"02 - CHEQUE", "CHEQUE|CH|02"},
        {"03 - CARTAO CREDITO", "CARTAO CREDITO|CA|03"},
        {"04 - CARTAO DEBITO", "CARTAO DEBITO|CD|04"},
        {"05 - PRAZO", "PRAZO|PR|05"},
        {"10 - VALE ALIMENTACAO", "VALE ALIMENTACAO|DN|10"},
        {"11 - VALE REFEICAO", "VALE REFEICAO|DN|11"},
        {"12 - VALE PRESENTE", "VALE PRESENTE|DN|12"},
        {"13 - VALE COMBUSTIVEL", "VALE COMBUSTIVEL|DN|13"},
        {"15 - BOLETO BANCARIO", "BOLETO BANCARIO|DN|15"},
        {"16 - DEPOSITO BANCARIO", "DEPOSITO BANCARIO|DN|16"},
        {"17 - PAGAMENTO INSTANTANEO (PIX)", "PIX|PX|17"},
        {"18 - TRAFERENCIA BANCARIA (PIC-PAY)", "PICPAY|DN|18"},
        {"19 - PROGRAMA DE FIDELIDADE", "PROGRAMA FIDELIDADE|DN|19"},
        {"90 - SEM PAGAMENTO", "SEM PAGAMENTO|DN|90"},
        {"99 - OUTROS", "OUTROS|DN|99"},
    };
    MundoParametros m;
    TfrmParametros janela;
    janela.show();
    auto* tipo = Campo<QComboBox>(janela, "cmb_tipo_forma");
    // Only the first form is saved with "SIM" and "INATIVO". The later ones leave both lists alone
    // and expect N and S, which shows that each new entry starts again from "NAO" and "ATIVO".
    bool primeira = true;
    for (const auto& t : tipos) {
        Campo<QPushButton>(janela, "cmd_adicionar_forma")->click();
        // Position 0 is the prompt and -1 means not found, so a usable type is at 1 or later.
        // Without this check a misspelt entry would only show up as an unexpected message box.
        ASSERT_GE(tipo->findText(QString::fromUtf8(t.entrada)), 1) << t.entrada;
        tipo->setCurrentText(QString::fromUtf8(t.entrada));
        if (primeira) {
            Campo<QComboBox>(janela, "cmb_tef_forma")->setCurrentText(QStringLiteral("SIM"));
            Campo<QComboBox>(janela, "cmb_status_forma")->setCurrentText(QStringLiteral("INATIVO"));
        }
        Campo<QPushButton>(janela, "cmd_gravar_forma")->click();
        // New forms take the next higher code, so the highest one is the form just saved.
        EXPECT_EQ(s(m.linha(QStringLiteral(
                      "SELECT F.DESCRICAO, F.TIPO, I.INDICE, F.USA_TEF, F.USAR_PAF_ECF FROM "
                      "FORMAS_PAGAMENTO F JOIN INDICE_FORMA_PAGAMENTO I ON I.COD_FORMA = "
                      "F.CODIGO WHERE F.CODIGO = (SELECT MAX(CODIGO) FROM FORMAS_PAGAMENTO)"))),
                  std::string(t.gravado) + (primeira ? "|S|N" : "|N|S"))
            << t.entrada;
        primeira = false;
    }
    janela.reject();
}
