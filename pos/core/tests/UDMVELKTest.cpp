// The back-office data module against a real back office made by the database
// factory: connection, version and company checks, the settings copy, the
// store and user imports and the feature flags.
#include "UDMVELK.h"

#include "RetaguardaTeste.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "ULog.h"
#include "USenhaHash.h"
#include "VelkTeste.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;

namespace {

// Gives gtest a type it can compare and print as readable text when a check fails. The conversion
// is to UTF-8, so accented messages compare correctly with the literals here, which are read as
// UTF-8 too.
std::string s(const QString& t) {
    return t.toStdString();
}

// Trims the value so that blanks around a stored text do not fail a comparison. A null value
// becomes an empty string, so this helper cannot tell null from blank.
QString TextoDe(const QVariant& v) {
    return v.toString().trimmed();
}

} // namespace

// ---- ConexaoVELK ----------------------------------------------------------------

TEST(ConexaoVELK, ConectaPeloConfIniEPassaOEnderecoAosJobs) {
    MundoVELK m;
    // ConectadoVELK is a global, so it is cleared first. Otherwise a value left true earlier would
    // hide a call that forgets to set it.
    ConectadoVELK = false;
    ASSERT_TRUE(m.velk().ConexaoVELK());
    EXPECT_TRUE(ConectadoVELK);
    EXPECT_TRUE(m.velk().IBDataVELK.Connected());
    // These connections must receive server, path and port without being opened. The path must be
    // the one the main connection uses, or the jobs would work on another database.
    for (TConexaoFirebird* c : {&m.velk().IBDataVELKEstoque, &m.velk().IBDataVELKClientes,
                                &m.velk().IBDataVELKVenda, &m.velk().IBDataVELKXML}) {
        EXPECT_EQ(s(c->Server), "127.0.0.1") << s(c->Nome());
        EXPECT_EQ(s(c->Database), s(m.retaguarda().caminho())) << s(c->Nome());
        EXPECT_EQ(c->Port, 3050);
        EXPECT_FALSE(c->Connected()) << s(c->Nome()); // their jobs connect them
    }
    // Connected already: a probe.
    ConectadoVELK = false;
    // With the link already open the call must still report the result through the flag, which was
    // cleared just above, and not only through its return value.
    EXPECT_TRUE(m.velk().ConexaoVELK());
    EXPECT_TRUE(ConectadoVELK);
}

TEST(ConexaoVELK, EnderecoErradoOuVazioFalha) {
    MundoVELK m;
    // The null string leaves the key in CONF.INI with nothing after the equals sign. The other
    // address is well formed but its database does not exist.
    for (const QString& endereco : {QStringLiteral("127.0.0.1:/nao/existe/VELK.FDB"), QString()}) {
        // The link has to be closed before each case. An open connection would only be probed, and
        // the new address would never be tried.
        m.velk().IBDataVELK.Disconnect();
        teste::EscreveConfIni(
            QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoVELK=%1\n").arg(endereco));
        // Set to true so that the failing call has to clear it. The rest of the program would
        // otherwise go on as if linked.
        ConectadoVELK = true;
        EXPECT_FALSE(m.velk().ConexaoVELK()) << s(endereco);
        EXPECT_FALSE(ConectadoVELK) << s(endereco);
    }
}

TEST(ConexaoVELK, MultiempresaSoTestaAConexaoDadaPeloSeletor) {
    MundoVELK m;
    // In this mode the result must depend on the connection's own Server and Database. CONF.INI is
    // given a path that does not exist, so the success below can only come from the two values set
    // by hand.
    MultiEmpresa = true;
    // The chooser put the back office in the connection; CONF.INI is not read.
    teste::EscreveConfIni(
        QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoVELK=127.0.0.1:/nao/existe/VELK.FDB\n"));
    m.velk().IBDataVELK.Server = QStringLiteral("127.0.0.1");
    m.velk().IBDataVELK.Database = m.retaguarda().caminho();
    EXPECT_TRUE(m.velk().ConexaoVELK());
    EXPECT_TRUE(ConectadoVELK);
    // Closing the link first forces a new connection attempt with the changed path. Without it the
    // call could find the earlier link still alive.
    m.velk().IBDataVELK.Disconnect();
    m.velk().IBDataVELK.Database = QStringLiteral("/nao/existe/VELK.FDB");
    EXPECT_FALSE(m.velk().ConexaoVELK());
    EXPECT_FALSE(ConectadoVELK);
}

// ---- Verifica_Versao_VELK ---------------------------------------------------------

TEST(VerificaVersaoVELK, VersaoMinima9444) {
    MundoVELK m;
    ASSERT_TRUE(m.velk().ConexaoVELK());
    VersaoMinimaVELK = 9444;
    const struct {
        const char* sql; // on the back office's TAB_AUXILIAR
        bool aceita;
    } casos[] = {
        {"UPDATE TAB_AUXILIAR SET VAL_RETORNO = '9.4.4.4' WHERE TITULO = 'VERSAO_VELK';", true},
        {"UPDATE TAB_AUXILIAR SET VAL_RETORNO = '9.4.4.3' WHERE TITULO = 'VERSAO_VELK';", false},
        {"UPDATE TAB_AUXILIAR SET VAL_RETORNO = '9.5.1.0' WHERE TITULO = 'VERSAO_VELK';", true},
        {"UPDATE TAB_AUXILIAR SET VAL_RETORNO = 'versão' WHERE TITULO = 'VERSAO_VELK';", false},
        {"DELETE FROM TAB_AUXILIAR WHERE TITULO = 'VERSAO_VELK';", false},
    };
    // The cases share one database, so their order matters. The DELETE comes last because an
    // UPDATE after it would find no row to change.
    for (const auto& c : casos) {
        m.sqlRetaguarda(QString::fromUtf8(c.sql));
        EXPECT_EQ(m.velk().Verifica_Versao_VELK(), c.aceita) << c.sql;
    }
}

// ---- Verifica_CNPJ ------------------------------------------------------------------

TEST(VerificaCNPJ, MesmoCNPJComoGravado) {
    MundoVELK m;
    ASSERT_TRUE(m.velk().ConexaoVELK());
    // The two numbers are compared as stored text. The punctuated form of the same CNPJ is
    // refused, and two empty ones do not count as equal.
    const struct {
        const char* terminal;
        const char* retaguarda;
        bool aceita;
    } casos[] = {
        {"11222333000181", "11222333000181", true},
        {"11222333000181", "99888777000166", false},
        {"11.222.333/0001-81", "11222333000181", false},
        // A terminal without CNPJ cannot tell its back office from another one.
        {"", "11222333000181", false},
        {"", "", false},
    };
    for (const auto& c : casos) {
        m.terminal().sql(QStringLiteral("UPDATE EMPRESA SET CNPJ_EMP = '%1';")
                             .arg(QString::fromLatin1(c.terminal)));
        m.sqlRetaguarda(QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '%1';")
                            .arg(QString::fromLatin1(c.retaguarda)));
        // Starts as true in every case, so a refusal is seen to drop the link flag and an
        // acceptance to leave it standing.
        ConectadoVELK = true;
        EXPECT_EQ(m.velk().Verifica_CNPJ(), c.aceita) << c.terminal << " / " << c.retaguarda;
        EXPECT_EQ(ConectadoVELK, c.aceita) << c.terminal << " / " << c.retaguarda;
        // These globals are filled even when the company is refused, and the CNPJs keep their
        // stored form. For the punctuated case CNPJEmpresaLocal is still 11.222.333/0001-81.
        EXPECT_EQ(s(CNPJEmpresaLocal), c.terminal);
        EXPECT_EQ(s(CNPJEmpresaVELK), c.retaguarda);
        EXPECT_EQ(s(RazaoEmpresaLocal), "MERCADINHO BOA VISTA LTDA");
        EXPECT_EQ(s(NomeEmpresaVELK), "MERCADINHO BOA VISTA LTDA");
    }
}

// ---- AtualizaFrenteVELK ---------------------------------------------------------------

namespace {

// The back office's company with everything the terminal needs, mail included.
const char* const EmpresaCompleta =
    "UPDATE EMPRESA SET NOME = 'MERCADINHO BOA VISTA COMERCIO DE ALIMENTOS', "
    "NOMEFANTASIA = 'BOA VISTA', IE = '0012345670082', CRT = ' 3 - REGIME NORMAL', "
    "ENDERECO = 'RUA DOS TIMBIRAS', ENDNUMERO = '22', BAIRRO = 'FUNCIONARIOS', "
    "CIDADE = 'BELO HORIZONTE', CODIGOCIDADE = 3106200, CEP = '30140060', ESTADO = 'MG', "
    "TELEFONE1 = '3130304040', CONTATO = 'ANA', CONT_EMAIL = 'contador@example.com', "
    "NFCE_AMBIENTE = 'Produção', NFCE_ID_TOKEN = '000002', "
    "NFCE_TOKEN = 'ABCDEF0123456789ABCDEF0123456789ABCD', WEBSERV_UF = 'MG', "
    "NFE_NUMSERIE_CERT = '7B00AA11', NFE_SENHA_CERT = 'pfx-Segredo-91', "
    "NFE_CAMINHO_CERT = 'C:\\Certificados\\loja.pfx', DATA_VAL_CERT = '2031-07-15', "
    "NFCE_LOGOMARCA = 'C:\\VELK\\logo.bmp', SMTP_EMP = 'smtp.example.com', PORTA_SMTP = '587', "
    "LOGIN_EMP = 'nfce@example.com', EMAIL_SENHA = 'Yk3#embaralhada', EMAIL_USATLS = 'S', "
    "EMAIL_USASSL = 'N';";

// The rows the settings copy writes, as text, for comparing two runs.
QString Retrato(MundoVELK& m) {
    // Builds three lines, for the company, the parameters and till 1, with columns separated by a
    // bar and nulls shown as <nulo>. The column order is part of the contract: the expected text
    // in the full copy test follows it, so a column added here must be added there at the same
    // place. SENHA_CERTIFICADO is included so that a password written to the database would show.
    return m.linhaTerminal(QStringLiteral(
               "SELECT CNPJ_EMP, INSC_EMP, RAZAO_EMP, FANTASIA_EMP, END_EMP, NUMERO_EMP, "
               "BAI_EMP, CID_EMP, CODIGO_MUNICIPIO, CEP_EMP, EST_EMP, TEL_EMP, RESP_EMP, "
               "MOSTRAR_SITCLI_PREVENDA, CADASTRAR_CLIENTE_SEM_CPF, TIPO_EMP, "
               "TIPO_CARGA_BALANCA, EMAIL_CONTADOR FROM EMPRESA")) +
           u'\n' +
           m.linhaTerminal(QStringLiteral(
               "SELECT NFCE_AMBIENTE, NFCE_ID_TOKEN, NFCE_TOKEN, ESTADO_NFE, "
               "NUMERO_SERIE_CERTIFICADO, SENHA_CERTIFICADO, DATA_VENC_CERTIFICADO, "
               "CAMINHO_CERTIFICADO, CAMINHO_LOGOMARCA_DANFE, SERVIDOR_SMTP, PORTA_SMTP, "
               "USUARIO_SMTP, SENHA_SMTP, SMTP_CONEXAO_SEGURA_TLS, SMTP_CONEXAO_SEGURA_SSL, "
               "PROD_QPS, MULTILOJA FROM PARAMETROS")) +
           u'\n' +
           m.linhaTerminal(QStringLiteral(
               "SELECT NFCE_SERIE, NFCE_NUMERO, NFCE_AVISO_IMPRESSAO, NFCE_IMP_RESUMIDA, "
               "NFCE_TIPO_IMPRESSAO FROM CAIXA WHERE COD_CAI = 1")) +
           u'\n';
}

} // namespace

TEST(AtualizaFrenteVELK, CopiaEmpresaCertificadoCSCEmailETerminal) {
    OpcoesMundoVELK o;
    // The complete company comes first and the numbering, printing and flag settings are added to
    // it. SEQUENCIA is null, so the NFC-e series has to come from the TERMINAL row instead of the
    // last-number row.
    o.sqlRetaguarda =
        QString::fromUtf8(EmpresaCompleta) +
        QStringLiteral("UPDATE TAB_AUXILIAR SET VAL_RETORNO = '1200', SEQUENCIA = NULL "
                       "WHERE TITULO = 'NUM_NFCE_CX1';"
                       "UPDATE TERMINAL SET NFCE_AVISO_IMPRESSAO = 'SIM', "
                       "NFCE_IMP_RESUMIDA = 'NAO', NFCE_TIPO_IMPRESSAO = 'A4';"
                       "UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = 'T_PROD_TDS_QPS';");
    MundoVELK m(o);
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    EXPECT_TRUE(ProdQPS);
    EXPECT_FALSE(MultiLoja);
    // Shows the conversions next to plain copies. CRT ' 3 - REGIME NORMAL' becomes 3, 'Produção'
    // becomes 1, SIM and NAO become S and N, and the last number 1200 becomes the next number
    // 1201. The certificate password column stays null although the back office has a password.
    const QString esperado = QStringLiteral(
        "11222333000181|0012345670082|MERCADINHO BOA VISTA COMERCIO DE ALIMENTOS|BOA VISTA|"
        "RUA DOS TIMBIRAS|22|FUNCIONARIOS|BELO HORIZONTE|3106200|30140060|MG|3130304040|ANA|S|N|"
        "3|0|contador@example.com\n"
        "1|000002|ABCDEF0123456789ABCDEF0123456789ABCD|MG|7B00AA11|<nulo>|2031-07-15|"
        "C:\\Certificados\\loja.pfx|C:\\VELK\\logo.bmp|smtp.example.com|587|nfce@example.com|"
        "Yk3#embaralhada|S|N|S|N\n"
        "1|1201|S|N|A4\n");
    const QString primeira = Retrato(m);
    EXPECT_EQ(s(primeira), s(esperado));

    // The certificate password: in the installation's protected settings,
    // readable by its owner only, nowhere in the database or the log.
    EXPECT_EQ(s(ConfInstalacao::SenhaCertificado(QStringLiteral("7b00aa11"))), "pfx-Segredo-91");
    // In Qt's permission flags the two low hex digits are the group's and everyone else's rights.
    // A file with 0x6600 gives 0 here, while 0x6644 gives 0x0044 and fails.
    EXPECT_EQ(QFileInfo(ConfInstalacao::Arquivo()).permissions() & 0x0077, 0);
    QFile log(velk::ArquivoLog());
    // The password is searched for in the raw bytes of the log, so it would be found in any line,
    // whatever the wording around it.
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("pfx-Segredo-91"));
    }

    // A second run changes nothing more.
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    // The number must still be 1201. It is worked out again from the back office's 1200, not by
    // adding one to the number the terminal already holds.
    EXPECT_EQ(s(Retrato(m)), s(primeira));
}

TEST(AtualizaFrenteVELK, AmbienteETipoDeEmpresa) {
    MundoVELK m;
    // Only the exact text 'Produção' selects environment 1; the upper-case form and an empty value
    // both give 2. The company type is the leading digit of CRT after any blanks, so '  2' gives
    // 2, and a text without a digit, such as 'SIMPLES', gives 1.
    const struct {
        const char* ambiente;
        const char* crt;
        int nfceAmbiente;
        int tipoEmp;
    } casos[] = {
        {"Produção", "3 - REGIME NORMAL", 1, 3},
        {"Homologação", "1 - SIMPLES NACIONAL", 2, 1},
        {"PRODUÇÃO", "  2", 2, 2},
        {"", "SIMPLES", 2, 1},
    };
    for (const auto& c : casos) {
        // Both columns are overwritten for every case, so no case inherits a value from the one
        // before. The text goes through UTF-8 because the environment names have accents, and the
        // comparison depends on them.
        m.sqlRetaguarda(QStringLiteral("UPDATE EMPRESA SET NFCE_AMBIENTE = '%1', CRT = '%2';")
                            .arg(QString::fromUtf8(c.ambiente), QString::fromUtf8(c.crt)));
        ASSERT_TRUE(m.velk().AtualizaFrenteVELK()) << c.ambiente;
        EXPECT_EQ(
            m.terminal().valor(QStringLiteral("SELECT NFCE_AMBIENTE FROM PARAMETROS")).toInt(),
            c.nfceAmbiente)
            << c.ambiente;
        EXPECT_EQ(m.terminal().valor(QStringLiteral("SELECT TIPO_EMP FROM EMPRESA")).toInt(),
                  c.tipoEmp)
            << c.crt;
    }
}

TEST(AtualizaFrenteVELK, EmpresaIncompletaNaoMudaNada) {
    // Each case breaks one required field of an otherwise complete company, so the message can
    // name only that field. Null, an empty text and a text of blanks all count as missing.
    const struct {
        const char* sql;
        const char* mensagem;
    } casos[] = {
        {"UPDATE EMPRESA SET CODIGOCIDADE = NULL;",
         "Verifique Código do IBGE no cadastro da empresa no VELK e tente novamente!"},
        {"UPDATE EMPRESA SET NFCE_ID_TOKEN = '  ';",
         "Verifique ID do TOKEN nas configurações da NFC-e no VELK e tente novamente!"},
        {"UPDATE EMPRESA SET NFCE_TOKEN = NULL;",
         "Verifique o TOKEN nas configurações da NFC-e no VELK e tente novamente!"},
        {"UPDATE EMPRESA SET NFE_NUMSERIE_CERT = '';",
         "Verifique o CERTIFICADO nas configurações do Certificado no VELK e tente novamente!"},
    };
    // One world serves all the cases, and the picture is taken once, before the first. Changes
    // left by any refused copy would therefore also show in the cases after it.
    MundoVELK m;
    const QString antes = Retrato(m);
    for (const auto& c : casos) {
        // The complete company is written again first, which repairs the field broken by the
        // previous case. Its name and address data differ from what the terminal holds, so a
        // partial copy would be visible.
        m.sqlRetaguarda(QString::fromUtf8(EmpresaCompleta) + QString::fromUtf8(c.sql));
        QString texto;
        // The expected dialog has to be registered before the call, since the refusal is shown in
        // a modal message. The text variable is declared earlier because the script fills it and
        // must not outlive it.
        velk::teste::RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1.2.7.1"), teste::GuardaTexto(texto));
        EXPECT_FALSE(m.velk().AtualizaFrenteVELK()) << c.sql;
        EXPECT_EQ(s(texto), c.mensagem);
        EXPECT_EQ(s(Retrato(m)), s(antes)) << c.sql;
    }
}

TEST(AtualizaFrenteVELK, OutraEmpresaOuSemVELKNaoCopia) {
    MundoVELK m;
    const QString antes = Retrato(m);
    // The second UPDATE replaces only the CNPJ. The company is complete in every other respect, so
    // the refusal comes from the company check and not from a missing field.
    m.sqlRetaguarda(QString::fromUtf8(EmpresaCompleta) +
                    QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '99888777000166';"));
    EXPECT_FALSE(m.velk().AtualizaFrenteVELK());
    EXPECT_FALSE(ConectadoVELK);
    teste::EscreveConfIni(
        QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoVELK=127.0.0.1:/nao/existe/VELK.FDB\n"));
    // Needed together with the new CONF.INI: while the old link is open the changed path would not
    // be tried.
    m.velk().IBDataVELK.Disconnect();
    EXPECT_FALSE(m.velk().AtualizaFrenteVELK());
    // One comparison covers both refusals, the foreign company and the unreachable database.
    EXPECT_EQ(s(Retrato(m)), s(antes));
}

TEST(AtualizaFrenteVELK, TerminalSemEmpresaRecebeADoVELK) {
    // First run: the delivered terminal has no company yet.
    OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE EMPRESA SET CNPJ_EMP = NULL, RAZAO_EMP = NULL;");
    // The flag is switched on because a flag reads as NAO when there is no link. Finding S in
    // PROD_QPS at the end therefore proves that the link was valid again when the flags were read.
    o.sqlRetaguarda =
        QString::fromUtf8(EmpresaCompleta) + QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' "
                                                            "WHERE SIGLA = 'T_PROD_TDS_QPS';");
    MundoVELK m(o);
    ASSERT_TRUE(m.velk().ConexaoVELK());
    // With no CNPJ in the terminal this check fails and clears ConectadoVELK. The copy that
    // follows must succeed all the same, by bringing in the company before the terminal is
    // compared with it.
    EXPECT_FALSE(m.velk().Verifica_CNPJ());
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    EXPECT_EQ(s(TextoDe(m.terminal().valor(QStringLiteral("SELECT CNPJ_EMP FROM EMPRESA")))),
              "11222333000181");
    // The flag cleared by the failed check above must be true again after the copy, without a
    // separate call to ConexaoVELK.
    EXPECT_TRUE(ConectadoVELK);
    EXPECT_TRUE(m.velk().Verifica_CNPJ());
    // The feature flags were read with the link checked again.
    EXPECT_EQ(s(TextoDe(m.terminal().valor(QStringLiteral("SELECT PROD_QPS FROM PARAMETROS")))),
              "S");
}

TEST(AtualizaFrenteVELK, NumeracaoDaNFCe) {
    // The series comes from SEQUENCIA in the last-number row, otherwise from NFCE_SERIE in
    // TERMINAL, otherwise it is 1. The number is the last one plus 1, otherwise the initial one,
    // otherwise 1, and a last number of 1 gives 1 again. It is then raised above the highest sale
    // of the same series: last 1200 and a sale 1500 in series 1 give 1501, while sale 9999 in
    // series 2 is ignored.
    const struct {
        const char* caso;
        const char* retaguarda; // after the terminal row and the last-number row are reset
        const char* terminal;
        int serie;
        int numero;
        // True in every case, also where the initial number lost to the last number 1200, where
        // none was set, and where the TERMINAL row no longer exists.
        bool inicialLimpo; // TERMINAL.NFCE_NUM_INICIAL null afterwards
    } casos[] = {
        {"sem registro do último número: o inicial, uma vez",
         "UPDATE TERMINAL SET NFCE_NUM_INICIAL = 150;", "", 1, 150, true},
        {"o último número do VELK vence o inicial",
         "UPDATE TERMINAL SET NFCE_NUM_INICIAL = 150;"
         "INSERT INTO TAB_AUXILIAR (NREG, TITULO, VAL_RETORNO, SEQUENCIA) "
         "VALUES (90, 'NUM_NFCE_CX1', '1200', NULL);",
         "", 1, 1201, true},
        {"série do VELK", "UPDATE TERMINAL SET NFCE_SERIE = 3;", "", 3, 1, true},
        {"último número 1 dá 1",
         "INSERT INTO TAB_AUXILIAR (NREG, TITULO, VAL_RETORNO, SEQUENCIA) "
         "VALUES (90, 'NUM_NFCE_CX1', '1', 2);",
         "", 2, 1, true},
        {"nunca abaixo da última NFC-e emitida na série",
         "INSERT INTO TAB_AUXILIAR (NREG, TITULO, VAL_RETORNO, SEQUENCIA) "
         "VALUES (90, 'NUM_NFCE_CX1', '1200', 1);",
         "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) "
         "VALUES (9001, 1, 1, 1500, 1);"
         "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) "
         "VALUES (9002, 1, 1, 9999, 2);",
         1, 1501, true},
        {"o inicial não volta a números já usados", "UPDATE TERMINAL SET NFCE_NUM_INICIAL = 10;",
         "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) "
         "VALUES (9001, 1, 1, 40, 1);",
         1, 41, true},
        {"sem linha do terminal no VELK", "DELETE FROM TERMINAL;", "", 1, 1, true},
    };
    MundoVELK m;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Restores the starting point before the case's own SQL: no last-number row, and one
        // TERMINAL row with series 1 and no initial number. Rows with NREG 90 are removed because
        // several cases insert that same number.
        m.sqlRetaguarda(
            QStringLiteral("DELETE FROM TAB_AUXILIAR WHERE TITULO = 'NUM_NFCE_CX1' OR NREG = 90;"
                           "DELETE FROM TERMINAL;"
                           "INSERT INTO TERMINAL (NREG, TERMINAL, NECF, DESATIVAR, NFCE_SERIE, "
                           "NFCE_AVISO_IMPRESSAO, NFCE_IMP_RESUMIDA, NFCE_TIPO_IMPRESSAO) "
                           "VALUES (1, 'NFCE_CX1', '001', 'NAO', 1, 'NAO', 'SIM', 'BOBINA');") +
            QString::fromUtf8(c.retaguarda));
        // Sales above 9000 belong to these cases and reuse the codes 9001 and 9002, so the earlier
        // ones must go first. A leftover sale would also raise the number expected by the next
        // case.
        m.terminal().sql(QStringLiteral("DELETE FROM VENDAS WHERE COD_VEN > 9000;") +
                         QString::fromUtf8(c.terminal));
        ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
        // The CAIXA row is not reset between cases. Series and number must be worked out from
        // their sources each time: after the case that ends at 1201, the next one has to come back
        // to 1.
        EXPECT_EQ(m.terminal()
                      .valor(QStringLiteral("SELECT NFCE_SERIE FROM CAIXA WHERE COD_CAI = 1"))
                      .toInt(),
                  c.serie);
        EXPECT_EQ(m.terminal()
                      .valor(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1"))
                      .toInt(),
                  c.numero);
        EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT NFCE_NUM_INICIAL FROM TERMINAL WHERE "
                                                   "TERMINAL = 'NFCE_CX1'"))
                      .isNull(),
                  c.inicialLimpo);
    }
}

TEST(AtualizaFrenteVELK, NumeroInicialUsadoUmaVez) {
    OpcoesMundoVELK o;
    // The last-number row is removed because it would win over the initial number and the 150
    // would never be used.
    o.sqlRetaguarda = QStringLiteral("DELETE FROM TAB_AUXILIAR WHERE TITULO = 'NUM_NFCE_CX1';"
                                     "UPDATE TERMINAL SET NFCE_NUM_INICIAL = 150;");
    MundoVELK m(o);
    // Reads the database at each call, so the same lambda shows the number after the first and
    // after the second run.
    const auto numero = [&] {
        return m.terminal()
            .valor(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1"))
            .toInt();
    };
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    EXPECT_EQ(numero(), 150);
    EXPECT_TRUE(
        m.valorRetaguarda(QStringLiteral("SELECT NFCE_NUM_INICIAL FROM TERMINAL")).isNull());
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    // The first run used 150 and cleared it in the back office. With no last number recorded and
    // no sale in the series, the second run falls back to 1, not to 150 or 151.
    EXPECT_EQ(numero(), 1);
}

TEST(AtualizaFrenteVELK, MultilojaImportaLojasEEstoque) {
    OpcoesMundoVELK o;
    // Multi-store work depends on the T_TRAB_LOJAS_NF flag, so it is switched on together with the
    // stores. The stock values have different numbers of decimals to exercise the copy of the
    // quantity.
    o.sqlRetaguarda = QStringLiteral(
        "UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = 'T_TRAB_LOJAS_NF';"
        "INSERT INTO LOJAS (COD_EMPRESA, NOME) VALUES (1, 'MATRIZ');"
        "INSERT INTO LOJAS (COD_EMPRESA, NOME) VALUES (2, 'FILIAL SAVASSI');"
        "INSERT INTO LOJA_ESTOQUE (NREG, CODLOJA, CODPROD, ESTOQUE) VALUES (10, 1, 1, 12.5);"
        "INSERT INTO LOJA_ESTOQUE (NREG, CODLOJA, CODPROD, ESTOQUE) VALUES (11, 2, 1, 3.2500);");
    MundoVELK m(o);
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    EXPECT_TRUE(MultiLoja);
    EXPECT_EQ(s(TextoDe(m.terminal().valor(QStringLiteral("SELECT MULTILOJA FROM PARAMETROS")))),
              "S");
    // LIST joins the rows as it reads them, so the ordered subquery is what gives the text a fixed
    // order.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral("SELECT LIST(CODIGO || '=' || NOME, ';') FROM "
                                          "(SELECT CODIGO, NOME FROM LOJAS ORDER BY CODIGO)"))
                    .toString()),
              "1=MATRIZ;2=FILIAL SAVASSI");
    // NREG becomes CODIGO, and the store and product codes keep their values. The cast fixes four
    // decimals, so 12.5 is compared as 12.5000 whatever scale the column has.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral(
                        "SELECT LIST(CODIGO || ':' || COD_LOJA || ':' || COD_PRO || ':' || "
                        "CAST(ESTOQUE AS NUMERIC(18,4)), ';') FROM (SELECT * FROM LOJAS_ESTOQUE "
                        "ORDER BY CODIGO)"))
                    .toString()),
              "10:1:1:12.5000;11:2:1:3.2500");

    // With stores already present nothing is imported again.
    m.sqlRetaguarda(QStringLiteral("INSERT INTO LOJAS (COD_EMPRESA, NOME) VALUES (3, 'NOVA');"));
    ASSERT_TRUE(m.velk().AtualizaFrenteVELK());
    // Still 2 although the back office now has 3 stores. The settings copy imports stores only
    // into a terminal that has none; replacing existing ones takes a direct call to
    // ImportaMultiloja.
    EXPECT_EQ(m.terminal().valor(QStringLiteral("SELECT COUNT(*) FROM LOJAS")).toInt(), 2);
}

// ---- Stores ------------------------------------------------------------------------

TEST(ImportaMultiloja, SubstituiAsLojasEAtualizaOEstoque) {
    OpcoesMundoVELK o;
    // Store 7 does not exist in the back office and must disappear. Stock row 10 has the same key
    // as the one to be imported, so the import must update it instead of inserting a second row.
    o.sqlTerminal = QStringLiteral("INSERT INTO LOJAS (CODIGO, NOME) VALUES (7, 'ANTIGA');"
                                   "INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_LOJA, COD_PRO, ESTOQUE) "
                                   "VALUES (10, 1, 1, 99);");
    o.sqlRetaguarda = QStringLiteral("INSERT INTO LOJAS (COD_EMPRESA, NOME) VALUES (1, 'MATRIZ');"
                                     "INSERT INTO LOJA_ESTOQUE (NREG, CODLOJA, CODPROD, ESTOQUE) "
                                     "VALUES (10, 1, 1, 4.5);");
    MundoVELK m(o);
    // Nothing while the link is down.
    ConectadoVELK = false;
    // Both calls must return without touching the terminal. This matters most for the stores,
    // since a replacement that removed the old rows without a link would leave the terminal empty.
    m.velk().ImportaMultiloja();
    m.velk().ImportaEstoqueMultiloja();
    EXPECT_EQ(s(m.terminal().valor(QStringLiteral("SELECT NOME FROM LOJAS")).toString()), "ANTIGA");
    ASSERT_TRUE(m.velk().ConexaoVELK());
    m.velk().ImportaMultiloja();
    m.velk().ImportaEstoqueMultiloja();
    // A single store is expected, so LIST needs no ordering here. The result shows both halves of
    // the replacement: ANTIGA is gone and MATRIZ is in.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral("SELECT LIST(CODIGO || '=' || NOME) FROM LOJAS"))
                    .toString()),
              "1=MATRIZ");
    // The old quantity 99 is replaced, not added to. An exact comparison of doubles works because
    // 4.5 has an exact binary form.
    EXPECT_DOUBLE_EQ(
        m.terminal()
            .valor(QStringLiteral("SELECT ESTOQUE FROM LOJAS_ESTOQUE WHERE CODIGO = 10"))
            .toDouble(),
        4.5);
}

// ---- AtualizaUser -------------------------------------------------------------------

TEST(AtualizaUser, CopiaUsuariosVendedoresECaixa) {
    OpcoesMundoVELK o;
    // Covers a new user, PEDRO with code 7, and an existing one, code 2, whose name and password
    // both change. Users are matched by code, so the rename must not create another user.
    o.sqlRetaguarda =
        QStringLiteral("INSERT INTO CONSPW (NREG, USUARIO, SENHA) VALUES (1, 'ADMIN', 'adm123');"
                       "INSERT INTO CONSPW (NREG, USUARIO, SENHA) VALUES (7, 'PEDRO', 'pedro7');"
                       "UPDATE CONSPW SET USUARIO = 'MARIA S', SENHA = 'nova1' WHERE NREG = 2;");
    // Seller 8 never sold and goes; seller 3 (JOAO) has a sale and stays.
    o.sqlTerminal = QStringLiteral(
        "INSERT INTO VENDEDOR (COD_VEND, NOME_VEND, ATIVO_VEND) VALUES (8, 'SEM VENDAS', 'N');"
        "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, COD_VEND) VALUES (9001, 1, 1, 3);"
        "UPDATE VENDEDOR SET ATIVO_VEND = 'N' WHERE COD_VEND = 3;"
        "UPDATE PARAMETROS SET IMPORTA_USER_AUTO = 'N';");
    MundoVELK m(o);
    ConectadoVELK = false;
    // Without the link the import must report failure. Its caller could otherwise take an import
    // that never happened for a finished one.
    EXPECT_FALSE(m.velk().AtualizaUser());
    ASSERT_TRUE(m.velk().ConexaoVELK());
    ASSERT_TRUE(m.velk().AtualizaUser());

    // Returns the stored form of the password. It must be checked with ConfereSenha and not
    // compared as text, because the column does not hold the typed password.
    const auto senha = [&](int cod) {
        return m.terminal()
            .valor(QStringLiteral("SELECT SENHA_USU FROM USUARIO WHERE COD_USU = %1").arg(cod))
            .toString();
    };
    EXPECT_TRUE(ConfereSenha(QStringLiteral("adm123"), senha(1)));
    EXPECT_TRUE(ConfereSenha(QStringLiteral("pedro7"), senha(7)));
    EXPECT_TRUE(ConfereSenha(QStringLiteral("nova1"), senha(2)));
    EXPECT_TRUE(ConfereSenha(QStringLiteral("joao12"), senha(3)));
    // Users 1, 2 and 7 must end in group 1 as till operators, the newly created one included. With
    // no separator given, LIST uses a comma, and the subquery fixes the order.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral(
                        "SELECT LIST(COD_USU || '=' || NOME_USU || ':' || COD_GRUPO || "
                        "OPERADOR_CAIXA) FROM (SELECT * FROM USUARIO WHERE COD_USU IN (1, 2, 7) "
                        "ORDER BY COD_USU)"))
                    .toString()),
              "1=ADMIN:1S,2=MARIA S:1S,7=PEDRO:1S");
    // Sellers: every user but code 1, active; the one without sales gone.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral("SELECT LIST(COD_VEND || '=' || NOME_VEND || ':' || "
                                          "ATIVO_VEND) FROM (SELECT * FROM VENDEDOR ORDER BY "
                                          "COD_VEND)"))
                    .toString()),
              "1=VENDAS:S,2=MARIA S:S,3=JOAO:S,4=GERENTE:S,7=PEDRO:S");
    // Every user, code 1 and the new code 7 included, is linked to till 1 of company 1. Unlike the
    // seller list, this one makes no exception for code 1.
    EXPECT_EQ(s(m.terminal()
                    .valor(QStringLiteral("SELECT LIST(COD_EMP || '/' || COD_CAI || '/' || "
                                          "COD_USU) FROM (SELECT * FROM CAIXA_USUARIOS ORDER BY "
                                          "COD_USU)"))
                    .toString()),
              "1/1/1,1/1/2,1/1/3,1/1/4,1/1/7");
    // The parameter was set to N in the starting data, so the S can only come from the import.
    EXPECT_EQ(
        s(TextoDe(m.terminal().valor(QStringLiteral("SELECT IMPORTA_USER_AUTO FROM PARAMETROS")))),
        "S");
}

TEST(AtualizaUser, OutraEmpresaNaoImporta) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '99888777000166';"
                                     "INSERT INTO CONSPW (NREG, USUARIO, SENHA) "
                                     "VALUES (7, 'PEDRO', 'pedro7');");
    MundoVELK m(o);
    ASSERT_TRUE(m.velk().ConexaoVELK());
    // The connection itself succeeds, so the refusal comes from the company check made inside the
    // import. That check also clears ConectadoVELK.
    EXPECT_FALSE(m.velk().AtualizaUser());
    EXPECT_FALSE(ConectadoVELK);
    EXPECT_EQ(m.terminal()
                  .valor(QStringLiteral("SELECT COUNT(*) FROM USUARIO WHERE COD_USU = 7"))
                  .toInt(),
              0);
}

// ---- Feature flags ----------------------------------------------------------------------

TEST(ConfTela, VerificarECadastrar) {
    OpcoesMundoVELK o;
    // One flag holds SIM and another the same word in lower case, to show that the status is
    // compared exactly.
    o.sqlRetaguarda =
        QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = 'CAD_RES_HAB';"
                       "UPDATE CONFTELA SET STATUS = 'sim' WHERE SIGLA = 'IMPXML_CAD_P';");
    MundoVELK m(o);
    // Without the link every flag is off and nothing is created.
    ConectadoVELK = false;
    // The database has SIM for this flag, so the NAO can only come from the missing link.
    EXPECT_EQ(s(m.velk().Verificar_ConfTela(QStringLiteral("CAD_RES_HAB"))), "NAO");
    m.velk().Cad_ConfTela(QStringLiteral("NOVA_SIGLA"), QStringLiteral("X"), QStringLiteral("SIM"));
    EXPECT_EQ(m.valorRetaguarda(
                   QStringLiteral("SELECT COUNT(*) FROM CONFTELA WHERE SIGLA = 'NOVA_SIGLA'"))
                  .toInt(),
              0);

    ASSERT_TRUE(m.velk().ConexaoVELK());
    // An unknown flag reads as NAO, the same as one that is switched off. The last entry contains
    // a quote and is looked up as plain text, so it matches no row.
    const struct {
        const char* sigla;
        const char* status;
    } casos[] = {
        {"CAD_RES_HAB", "SIM"},  {"T_TRAB_LOJAS_NF", "NAO"},
        {"IMPXML_CAD_P", "NAO"}, // only "SIM" exactly
        {"NAO_EXISTE", "NAO"},   {"' OR 1=1 --", "NAO"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(s(m.velk().Verificar_ConfTela(QString::fromLatin1(c.sigla))), c.status)
            << c.sigla;

    // Read before the insert, because the new flag must receive the highest NREG plus 1.
    const int maior = m.valorRetaguarda(QStringLiteral("SELECT MAX(NREG) FROM CONFTELA")).toInt();
    // Ten characters longer than what is kept: the description is cut to its first 60, so a long
    // text does not make the insert fail.
    const QString longa(70, u'D');
    m.velk().Cad_ConfTela(QStringLiteral("NOVA_SIGLA"), longa, QStringLiteral("SIM"));
    EXPECT_EQ(s(m.valorRetaguarda(QStringLiteral("SELECT NREG || '|' || DESCRICAO || '|' || "
                                                 "STATUS FROM CONFTELA WHERE SIGLA = 'NOVA_SIGLA'"))
                    .toString()),
              s(QString::number(maior + 1) + u'|' + longa.left(60) + QStringLiteral("|SIM")));
    // The flag just created is seen at once, through the same method that the program uses to read
    // flags.
    EXPECT_EQ(s(m.velk().Verificar_ConfTela(QStringLiteral("NOVA_SIGLA"))), "SIM");
    // An existing flag is left as it is.
    m.velk().Cad_ConfTela(QStringLiteral("CAD_RES_HAB"), QStringLiteral("OUTRA"),
                          QStringLiteral("NAO"));
    // The second call asked for NAO with another description, but the flag already existed, so its
    // SIM must survive.
    EXPECT_EQ(s(m.velk().Verificar_ConfTela(QStringLiteral("CAD_RES_HAB"))), "SIM");
    // Only one row was added in the whole test. The sum works because the test data has as many
    // flags as its highest NREG; a gap in that numbering would break this check.
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT COUNT(*) FROM CONFTELA")).toInt(),
              maior + 1);
}

TEST(ConfTela, PrimeiraSiglaNumeroUm) {
    OpcoesMundoVELK o;
    // With the table empty there is no highest NREG to add 1 to. The maximum is null, and the
    // numbering must then start at 1.
    o.sqlRetaguarda = QStringLiteral("DELETE FROM CONFTELA;");
    MundoVELK m(o);
    ASSERT_TRUE(m.velk().ConexaoVELK());
    m.velk().Cad_ConfTela(QStringLiteral("T_PROD_TDS_QPS"), QStringLiteral("PESQUISA"),
                          QStringLiteral("NAO"));
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT NREG FROM CONFTELA")).toInt(), 1);
}

// ---- Auxiliary database ---------------------------------------------------------------------

TEST(ConexaoAux, GravaAEmpresaDoTerminalNoAuxiliarVazio) {
    MundoVELK m;
    // An empty company table is what makes ConexaoAux write the terminal's own company there. If a
    // row exists, its CNPJ is compared instead, as the end of this test shows.
    m.retaguarda().executaSqlAuxiliar(QStringLiteral("DELETE FROM EMPRESA;"));
    EXPECT_TRUE(m.velk().ConexaoAux());
    // The row is read through the test's own connection, so the data must really have been
    // committed and not just be visible to the connection that wrote it.
    QSqlDatabase aux = m.retaguarda().conexaoAuxiliar();
    QSqlQuery q(aux);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT CNPJ, RAZAO_SOCIAL, NOME_FANTASIA FROM EMPRESA")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(s(q.value(0).toString()), "11222333000181");
    EXPECT_EQ(s(q.value(1).toString()), "MERCADINHO BOA VISTA LTDA");
    EXPECT_EQ(s(q.value(2).toString()), "MERCADINHO BOA VISTA");
    // Exactly one company may be written; a second row would leave it open which one the later
    // comparison uses.
    EXPECT_FALSE(q.next());
    // Ends the read before the next statement changes the same table.
    q.finish();
    // Another company in the auxiliary database: not the terminal's.
    m.retaguarda().executaSqlAuxiliar(
        QStringLiteral("UPDATE EMPRESA SET CNPJ = '99888777000166';"));
    // The auxiliary database can be reached, but it belongs to another CNPJ, so the call must
    // return false.
    EXPECT_FALSE(m.velk().ConexaoAux());
}
