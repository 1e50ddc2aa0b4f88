// Settings of the fiscal component: defaults, setter rules, what reaches the
// facade, the document folders and the INI file.
#include "CertificadoTeste.h"
#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisDFeException.h"
#include "UFisNFeComponente.h"
#include "UIniFile.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// Takes any std::exception and reads its text as UTF-8, which the accented messages compared below
// need. An empty result means nothing was raised.
QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Gives the raw bytes without any INI parsing, so the secrets can be searched for exactly as they
// lie in the file.
QByteArray Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConfiguracoesNFe, ValoresPadrao) {
    TFisNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    EXPECT_EQ(c.SessaoIni(), QStringLiteral("NFe"));
    // The component's settings bring their own resource name; the general TConfiguracoes on the
    // next line keeps the general one.
    EXPECT_EQ(c.WebServices().ResourceName(), QStringLiteral("FisNFeServicos"));
    EXPECT_EQ(TConfiguracoes().WebServices().ResourceName(), QStringLiteral("FisServicos"));
    EXPECT_EQ(c.WebServices().UF(), QStringLiteral("SP"));
    EXPECT_EQ(c.WebServices().UFCodigo(), 35);
    EXPECT_EQ(c.WebServices().Ambiente(), taHomologacao);
    EXPECT_EQ(c.WebServices().AmbienteCodigo(), 2);
    EXPECT_EQ(c.WebServices().Tentativas(), 5);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
    EXPECT_EQ(c.WebServices().TimeOut(), 5000);
    EXPECT_EQ(c.WebServices().SSLType(), LT_TLSv1_2);
    EXPECT_EQ(c.WebServices().QuebradeLinha(), QStringLiteral("|"));
    EXPECT_EQ(c.Geral().FormatoAlerta(),
              QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 1);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
    EXPECT_EQ(c.Geral().VersaoDF(), ve400);
    EXPECT_EQ(c.Geral().VersaoQRCode(), veqr200);
    // No library is chosen by default, so a program that uses the certificate has to set one, as
    // the certificate test below does.
    EXPECT_EQ(c.Geral().SSLLib(), libNone);
    EXPECT_TRUE(c.Geral().Salvar());
    EXPECT_TRUE(c.Certificados().VerificarValidade());
    EXPECT_TRUE(c.Arquivos().Salvar());
    EXPECT_EQ(c.Arquivos().PathSalvar(), PastaPrograma() + QStringLiteral("Docs/"));
    EXPECT_EQ(c.Arquivos().PathSchemas(), PastaPrograma() + QStringLiteral("Schemas/"));
    // The file is named after ResourceName and sits in the program's folder, like the two folders
    // above.
    EXPECT_EQ(c.Arquivos().IniServicos(), PastaPrograma() + QStringLiteral("FisNFeServicos.ini"));
    EXPECT_EQ(nfe.SSL().NameSpaceURI(), QStringLiteral("http://www.portalfiscal.inf.br/nfe"));
    // Settings without a component have no program-folder defaults.
    EXPECT_EQ(TConfiguracoesNFe().Arquivos().PathSalvar(), QString());
}

TEST(ConfiguracoesNFe, RegrasDosSetters) {
    TConfiguracoesNFe c;
    // State codes are matched in upper case only. A refused value leaves both the state and its
    // number as they were, so the two never disagree here.
    c.WebServices().SetUF(QStringLiteral("mg"));
    EXPECT_EQ(c.WebServices().UF(), QStringLiteral("SP"));
    EXPECT_EQ(c.WebServices().UFCodigo(), 35);
    // EX is accepted in the address of a note's recipient but not as the state of the web
    // services.
    c.WebServices().SetUF(QStringLiteral("EX"));
    EXPECT_EQ(c.WebServices().UF(), QStringLiteral("SP"));
    c.WebServices().SetUF(QStringLiteral("MG"));
    EXPECT_EQ(c.WebServices().UFCodigo(), 31);

    // The rows run on one object in this order: 0 and -3 come while the default of 5 still stands,
    // and 7 replaces it.
    const std::pair<int, int> tentativas[] = {{0, 5}, {-3, 5}, {7, 7}};
    for (const auto& [dado, lido] : tentativas) {
        c.WebServices().SetTentativas(dado);
        EXPECT_EQ(c.WebServices().Tentativas(), lido) << dado;
    }
    // An interval of 200 is too short and reads back as 1000, while 2500 is taken as given.
    const std::pair<unsigned, unsigned> intervalos[] = {{200, 1000}, {2500, 2500}};
    for (const auto& [dado, lido] : intervalos) {
        c.WebServices().SetIntervaloTentativas(dado);
        EXPECT_EQ(c.WebServices().IntervaloTentativas(), lido) << dado;
    }

    // A day folder makes sense only inside a month folder, so turning on the day turns on the
    // month, and turning off the month takes the day with it.
    c.Arquivos().SetSepararPorDia(true);
    EXPECT_TRUE(c.Arquivos().SepararPorMes());
    c.Arquivos().SetSepararPorMes(false);
    EXPECT_FALSE(c.Arquivos().SepararPorDia());
    EXPECT_FALSE(c.Arquivos().SepararPorMes());

    // The id is padded with zeros to six digits. Text that is not a number becomes zero, and seven
    // digits are kept whole instead of being cut.
    const std::pair<const char*, const char*> ids[] = {
        {"12", "000012"}, {"abc", "000000"}, {"1234567", "1234567"}};
    for (const auto& [dado, lido] : ids) {
        c.Geral().SetIdCSC(QString::fromLatin1(dado));
        EXPECT_EQ(c.Geral().IdCSC(), QString::fromLatin1(lido)) << dado;
    }
    c.Geral().SetCSC(QStringLiteral("  ABC "));
    EXPECT_EQ(c.Geral().CSC(), QStringLiteral("ABC"));

    // A format without the markers would produce alerts that say nothing, so the default stays in
    // force; the shorter one below has the markers and is accepted.
    c.Geral().SetFormatoAlerta(QStringLiteral("sem marcador"));
    EXPECT_EQ(c.Geral().FormatoAlerta(),
              QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    c.Geral().SetFormatoAlerta(QStringLiteral("%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_EQ(c.Geral().FormatoAlerta(), QStringLiteral("%TAG%(%DESCRICAO%) - %MSG%."));

    c.Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
    c.Geral().SetFormaEmissao(teOffLine);
    EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 9);
    c.WebServices().SetAmbiente(taProducao);
    EXPECT_EQ(c.WebServices().AmbienteCodigo(), 1);
}

TEST(ConfiguracoesNFe, BibliotecasSSLSeguemATabelaEChegamAoFacade) {
    TFisNFe nfe;
    TGeralConfNFe& g = nfe.Configuracoes().Geral();
    // One choice fills in the three separate libraries, and the facade must receive each of them.
    g.SetSSLLib(libWinCrypt);
    EXPECT_EQ(g.SSLCryptLib(), cryWinCrypt);
    EXPECT_EQ(g.SSLHttpLib(), httpWinHttp);
    EXPECT_EQ(g.SSLXmlSignLib(), xsLibXml2);
    EXPECT_EQ(g.SSLLib(), libWinCrypt);
    EXPECT_EQ(nfe.SSL().SSLCryptLib(), cryWinCrypt);
    EXPECT_EQ(nfe.SSL().SSLHttpLib(), httpWinHttp);
    EXPECT_EQ(nfe.SSL().SSLXmlSignLib(), xsLibXml2);
    // WinCrypt with Indy matches no row of the table, so the combined value turns into libCustom
    // by itself.
    g.SetSSLHttpLib(httpIndy);
    EXPECT_EQ(g.SSLLib(), libCustom);
    EXPECT_EQ(nfe.SSL().SSLHttpLib(), httpIndy);
    // After the first of these calls the set is still mixed. With the second it equals the OpenSSL
    // row, libXml2 having been there from the start, and the combined value follows.
    g.SetSSLHttpLib(httpOpenSSL);
    g.SetSSLCryptLib(cryOpenSSL);
    EXPECT_EQ(g.SSLLib(), libOpenSSL);
    // Choosing libCustom keeps the three parts as they are. The value stays libCustom even though
    // the parts still match the OpenSSL row.
    g.SetSSLLib(libCustom);
    EXPECT_EQ(g.SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(g.SSLLib(), libCustom);
}

TEST(ConfiguracoesNFe, SettersPassamOValorAoFacade) {
    TFisNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.WebServices().SetProxyHost(QStringLiteral("proxy.local"));
    c.WebServices().SetProxyPort(QStringLiteral("3128"));
    c.WebServices().SetProxyUser(QStringLiteral("usuario"));
    c.WebServices().SetProxyPass(QStringLiteral("segredo"));
    c.WebServices().SetTimeOut(20000);
    c.WebServices().SetTimeOutPorThread(true);
    c.WebServices().SetSSLType(LT_TLSv1_3);
    // Serial numbers are often copied with blanks and in small letters. The setting stores them
    // without blanks and in capitals, and the facade gets that form, not the text typed.
    c.Certificados().SetNumeroSerie(QStringLiteral(" 0a 1b 2c "));
    c.Certificados().SetSenha("senha do certificado");
    EXPECT_EQ(nfe.SSL().ProxyHost(), QStringLiteral("proxy.local"));
    EXPECT_EQ(nfe.SSL().ProxyPort(), QStringLiteral("3128"));
    EXPECT_EQ(nfe.SSL().ProxyUser(), QStringLiteral("usuario"));
    EXPECT_EQ(nfe.SSL().ProxyPass(), QStringLiteral("segredo"));
    EXPECT_EQ(nfe.SSL().TimeOut(), 20000);
    EXPECT_TRUE(nfe.SSL().TimeOutPorThread());
    EXPECT_EQ(nfe.SSL().SSLType(), LT_TLSv1_3);
    EXPECT_EQ(c.Certificados().NumeroSerie(), QStringLiteral("0A1B2C"));
    EXPECT_EQ(nfe.SSL().NumeroSerie(), QStringLiteral("0A1B2C"));
    EXPECT_EQ(c.Certificados().Senha(), QByteArray("senha do certificado"));
    EXPECT_EQ(nfe.SSL().Senha(), QByteArray("senha do certificado"));
    // Setting the same password a second time must leave it readable and unchanged; the next call
    // shows that a different one still gets through.
    c.Certificados().SetSenha("senha do certificado");
    EXPECT_EQ(c.Certificados().Senha(), QByteArray("senha do certificado"));
    c.Certificados().SetSenha("outra");
    EXPECT_EQ(nfe.SSL().Senha(), QByteArray("outra"));
    c.Certificados().SetArquivoPFX(QStringLiteral("certificado.pfx"));
    EXPECT_EQ(nfe.SSL().ArquivoPFX(), QStringLiteral("certificado.pfx"));
}

TEST(ConfiguracoesNFe, PastasDoPontoDeVendaPorCNPJEMes) {
    // The date is fixed because a path asked for without a date uses today, which would change the
    // expected month folder.
    FixaRelogio(QDateTime(QDate(2024, 5, 7), QTime(10, 0)));
    TFisNFe nfe;
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    a.SetPathNFe(QStringLiteral("C:\\VELKFRENTE\\XMLs"));
    a.SetSepararPorCNPJ(true);
    a.SetSepararPorMes(true);
    const QString esperado =
        RaizVelk() + QStringLiteral("/c/VELKFRENTE/XMLs/12345678000195/202403");
    // The last minute of March: a conversion between time zones on the way could push it into
    // April. The month comes from this date and not from the clock, which stands in May.
    EXPECT_EQ(a.GetPathNFe(QDateTime(QDate(2024, 3, 31), QTime(23, 59)),
                           QStringLiteral("12.345.678/0001-95"), {}, 65),
              esperado);
    // Asking for the path also creates the folder, so the caller can write to it at once.
    EXPECT_TRUE(QFileInfo(esperado).isDir());
    // A null date is today.
    EXPECT_EQ(a.GetPathNFe({}, QStringLiteral("12345678000195")),
              RaizVelk() + QStringLiteral("/c/VELKFRENTE/XMLs/12345678000195/202405"));
    // Ends the fixed date, which would otherwise hold for later tests in the same process. The
    // checks above are EXPECT, so a failed one does not skip this line.
    FixaRelogio({});
}

TEST(ConfiguracoesNFe, SubpastasPorAnoMesDiaModeloELiteral) {
    QTemporaryDir base;
    struct Caso {
        bool ano, mes, dia, modelo, literal;
        const char* fim;
    };
    // With a year folder the month is just 03; without one it has to carry the year, 202403. The
    // day always goes below the month, and the model comes before the literal.
    const Caso casos[] = {
        {true, true, false, false, false, "/2024/03"},
        {false, true, false, false, false, "/202403"},
        {true, true, true, false, false, "/2024/03/09"},
        {false, true, true, false, false, "/202403/09"},
        {true, false, false, false, false, "/2024"},
        {false, false, false, true, true, "/NFCe/Inu"},
    };
    for (const Caso& caso : casos) {
        // A new component for each case, because the first GetPath fixes the order of the levels
        // for the calls that follow.
        TFisNFe nfe;
        nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
        // The month is set before the day on purpose: turning the month off afterwards would turn
        // the day off too.
        a.SetSepararPorAno(caso.ano);
        a.SetSepararPorMes(caso.mes);
        a.SetSepararPorDia(caso.dia);
        a.SetSepararPorModelo(caso.modelo);
        a.SetAdicionarLiteral(caso.literal);
        // The literal Inu is passed in each case but appears in the path only when
        // AdicionarLiteral is on.
        EXPECT_EQ(a.GetPath(base.path(), QStringLiteral("Inu"), {}, {},
                            QDateTime(QDate(2024, 3, 9), QTime(8, 0))),
                  base.path() + QString::fromLatin1(caso.fim))
            << caso.fim;
    }
}

TEST(ConfiguracoesNFe, OrdemDasSubpastasFicaDaPrimeiraChamada) {
    QTemporaryDir base;
    TFisNFe nfe;
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.SetSepararPorIE(true);
    a.SetSepararPorCNPJ(true);
    const QDateTime data(QDate(2024, 3, 9), QTime(8, 0));
    // The CNPJ goes before the state registration although the latter was switched on first, so
    // the order does not follow the calls. The registration loses its dots.
    EXPECT_EQ(a.GetPath(base.path(), {}, QStringLiteral("12345678000195"),
                        QStringLiteral("123.456.789"), data),
              base.path() + QStringLiteral("/12345678000195/123456789"));
    // Too late to count: the order was filled in by the first call and holds no date, so no month
    // folder appears. The registration is still switched on, but an empty one adds no level.
    a.SetSepararPorMes(true);
    EXPECT_EQ(a.GetPath(base.path(), {}, QStringLiteral("12345678000195"), {}, data),
              base.path() + QStringLiteral("/12345678000195"));
    // Writing the list directly replaces the fixed order, which puts the month before the CNPJ and
    // leaves the registration out.
    a.OrdenacaoPath() = {opData, opCNPJ};
    EXPECT_EQ(a.GetPath(base.path(), {}, QStringLiteral("12345678000195"), {}, data),
              base.path() + QStringLiteral("/202403/12345678000195"));
}

TEST(ConfiguracoesNFe, PastasDeEventoEInutilizacao) {
    FixaRelogio(QDateTime(QDate(2024, 5, 7), QTime(10, 0)));
    QTemporaryDir base;
    TFisNFe nfe;
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.SetPathEvento(base.filePath(QStringLiteral("Canceladas")));
    a.SetPathInu(base.filePath(QStringLiteral("Inutilizadas")));
    a.SetSepararPorCNPJ(true);
    a.SetSepararPorMes(true);
    // These calls take no date, so the month folder comes from the fixed clock.
    EXPECT_EQ(a.GetPathEvento(teCancelamento, QStringLiteral("12345678000195")),
              base.filePath(QStringLiteral("Canceladas/12345678000195/202405")));
    EXPECT_EQ(a.GetPathInu(QStringLiteral("12345678000195")),
              base.filePath(QStringLiteral("Inutilizadas/12345678000195/202405")));
    a.SetAdicionarLiteral(true);
    // The two calls above have already fixed the order without the literal. Emptying the list
    // makes the next call build it again from the current switches.
    a.OrdenacaoPath().clear();
    const QString evento = a.GetPathEvento(teCancelamento, QStringLiteral("12345678000195"));
    // For an event the literal adds two levels, Evento and then the kind of event.
    EXPECT_EQ(evento, base.filePath(
                          QStringLiteral("Canceladas/12345678000195/202405/Evento/Cancelamento")));
    EXPECT_TRUE(QFileInfo(evento).isDir());
    FixaRelogio({});
}

TEST(ConfiguracoesNFe, SemCNPJAPastaUsaOCNPJDoCertificado) {
    QTemporaryDir pasta;
    teste::AcTeste ac;
    teste::OpcoesCertificado opcoes;
    // This number has to reach the folder name through the certificate alone, as no CNPJ is passed
    // to GetPathNFe.
    opcoes.cnpj = QStringLiteral("11222333000181");
    const auto arquivos = ac.emiteA1(opcoes).gravaEm(pasta.path(), QStringLiteral("senha"));
    TFisNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    // The default is libNone, so a library must be chosen for the certificate file to be opened
    // and its CNPJ read.
    c.Geral().SetSSLLib(libOpenSSL);
    c.Certificados().SetArquivoPFX(arquivos.pkcs12);
    c.Certificados().SetSenha("senha");
    c.Arquivos().SetPathNFe(pasta.filePath(QStringLiteral("XMLs")));
    c.Arquivos().SetSepararPorCNPJ(true);
    // The null date does no harm here: no date folder is switched on, so the path does not depend
    // on the clock.
    EXPECT_EQ(c.Arquivos().GetPathNFe({}, {}, {}, 65),
              pasta.filePath(QStringLiteral("XMLs/11222333000181")));
}

TEST(ConfiguracoesNFe, IniGuardaTudoESegredosSoCifrados) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("conf.ini"));
    TFisNFe origem;
    TConfiguracoesNFe& c = origem.Configuracoes();
    // The key must be set before GravarIni and again, with the same text, before LerIni on the
    // other side. It is not read from the file: the reader that is given another key gets no
    // secrets.
    c.SetChaveCryptINI("chave-da-instalacao");
    c.Geral().SetSSLLib(libOpenSSL);
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().SetVersaoQRCode(veqr300);
    c.Geral().SetIdCSC(QStringLiteral("2"));
    c.Geral().SetCSC(QStringLiteral("CSC-SECRETO-123"));
    c.Geral().SetForcarGerarTagRejeicao938(fgtSempre);
    c.WebServices().SetUF(QStringLiteral("MG"));
    c.WebServices().SetAmbiente(taProducao);
    c.WebServices().SetTimeOut(20000);
    c.WebServices().SetProxyHost(QStringLiteral("proxy.local"));
    c.WebServices().SetProxyPass(QStringLiteral("PROXY-SECRETO"));
    c.WebServices().TimeZoneConf().ModoDeteccao = tzManual;
    c.WebServices().TimeZoneConf().TimeZoneStr = QStringLiteral("-04:00");
    c.Certificados().SetNumeroSerie(QStringLiteral("0A1B"));
    c.Certificados().SetSenha("SENHA-SECRETA");
    c.Arquivos().SetPathNFe(QStringLiteral("C:\\VELKFRENTE\\XMLs"));
    c.Arquivos().SetSepararPorDia(true);
    c.RespTec().SetIdCSRT(1);
    c.RespTec().SetCSRT(QStringLiteral("CSRT-SECRETO"));
    {
        // The block ends the life of the INI object before the file is read back as raw bytes.
        TIniFile ini(arquivo);
        c.GravarIni(ini);
    }
    const QByteArray texto = Conteudo(arquivo);
    for (const QByteArray& segredo : {QByteArray("CSC-SECRETO-123"), QByteArray("PROXY-SECRETO"),
                                      QByteArray("SENHA-SECRETA"), QByteArray("CSRT-SECRETO")}) {
        EXPECT_FALSE(texto.contains(segredo)) << segredo.constData();
        // Base64 hides nothing, so the encoded form of each secret must be absent as well as the
        // plain one.
        EXPECT_FALSE(texto.contains(segredo.toBase64())) << segredo.constData();
    }

    TFisNFe destino;
    TConfiguracoesNFe& d = destino.Configuracoes();
    d.SetChaveCryptINI("chave-da-instalacao");
    d.LerIni(TIniFile(arquivo), true);
    EXPECT_EQ(d.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(d.Geral().ModeloDF(), moNFCe);
    EXPECT_EQ(d.Geral().VersaoQRCode(), veqr300);
    // Set as 2, read back in the padded form.
    EXPECT_EQ(d.Geral().IdCSC(), QStringLiteral("000002"));
    EXPECT_EQ(d.Geral().CSC(), QStringLiteral("CSC-SECRETO-123"));
    EXPECT_EQ(d.Geral().ForcarGerarTagRejeicao938(), fgtSempre);
    EXPECT_EQ(d.WebServices().UF(), QStringLiteral("MG"));
    EXPECT_EQ(d.WebServices().Ambiente(), taProducao);
    EXPECT_EQ(d.WebServices().TimeOut(), 20000);
    // Reading the INI must go on to the facade like the setters do, otherwise the connection would
    // keep its default of 5000.
    EXPECT_EQ(destino.SSL().TimeOut(), 20000);
    EXPECT_EQ(d.WebServices().ProxyPass(), QStringLiteral("PROXY-SECRETO"));
    EXPECT_EQ(d.WebServices().TimeZoneConf().ModoDeteccao, tzManual);
    EXPECT_EQ(d.WebServices().TimeZoneConf().TimeZoneStr, QStringLiteral("-04:00"));
    EXPECT_EQ(d.Certificados().NumeroSerie(), QStringLiteral("0A1B"));
    EXPECT_EQ(d.Certificados().Senha(), QByteArray("SENHA-SECRETA"));
    EXPECT_EQ(destino.SSL().Senha(), QByteArray("SENHA-SECRETA"));
    // The path is stored as it was typed; the change to a local folder happens only when
    // GetPathNFe builds one.
    EXPECT_EQ(d.Arquivos().PathNFe(), QStringLiteral("C:\\VELKFRENTE\\XMLs"));
    EXPECT_TRUE(d.Arquivos().SepararPorDia());
    EXPECT_EQ(d.RespTec().IdCSRT(), 1);
    EXPECT_EQ(d.RespTec().CSRT(), QStringLiteral("CSRT-SECRETO"));

    // Another key opens no secret.
    TConfiguracoesNFe outra;
    outra.SetChaveCryptINI("outra-chave");
    // A wrong key raises nothing: the secrets read as empty, while IdCSC, which is stored in
    // clear, still arrives.
    outra.LerIni(TIniFile(arquivo));
    EXPECT_TRUE(outra.Geral().CSC().isEmpty());
    EXPECT_TRUE(outra.Certificados().Senha().isEmpty());
    EXPECT_EQ(outra.Geral().IdCSC(), QStringLiteral("000002"));
}

TEST(ConfiguracoesNFe, SemChaveNenhumSegredoEGravado) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("conf.ini"));
    // No SetChaveCryptINI in this test: without a key the secrets are left out of the file instead
    // of being written in clear.
    TConfiguracoesNFe c;
    c.Geral().SetCSC(QStringLiteral("CSC-SECRETO"));
    c.Certificados().SetSenha("SENHA");
    c.WebServices().SetProxyPass(QStringLiteral("PROXY"));
    c.RespTec().SetCSRT(QStringLiteral("CSRT"));
    TIniFile ini(arquivo);
    c.GravarIni(ini);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("NFe"), QStringLiteral("CSC")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("NFe"), QStringLiteral("CSRT")));
    // The certificate's password is kept in section DFe and the proxy's in Proxy, under the same
    // key name, so both sections are checked.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DFe"), QStringLiteral("Senha")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Proxy"), QStringLiteral("Senha")));
    // Shows that the file really was written, so the absences above come from the missing key.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("NFe"), QStringLiteral("IdCSC")));
}

TEST(ConfiguracoesNFe, AmbienteInvalidoNoIni) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("conf.ini"));
    {
        TIniFile ini(arquivo);
        ASSERT_TRUE(ini.WriteString(QStringLiteral("NFe"), QStringLiteral("Ambiente"),
                                    QStringLiteral("5")));
    }
    TConfiguracoesNFe c;
    // The second argument asks for validation, which turns the unknown environment 5 into an error
    // that names the value.
    EXPECT_EQ(Erro([&] { c.LerIni(TIniFile(arquivo), true); }),
              QStringLiteral("5 não é valor válido para TFisTipoAmbiente"));
    // A fresh object, so that nothing left by the interrupted reading plays a part. Without
    // validation the unknown value ends as the test environment, not as production.
    TConfiguracoesNFe semValidar;
    semValidar.LerIni(TIniFile(arquivo), false);
    EXPECT_EQ(semValidar.WebServices().Ambiente(), taHomologacao);
}

TEST(ConfiguracoesNFe, LinhasDosParametros) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    // A file named by the caller must exist, and the message carries its full path; the call
    // without arguments just below is the tolerant one.
    EXPECT_EQ(Erro([&] { c.LerParams(pasta.filePath(QStringLiteral("nao.ini"))); }),
              QStringLiteral("Arquivo de Parâmetro não encontrado: ") +
                  pasta.filePath(QStringLiteral("nao.ini")));
    c.WebServices().LerParams(); // no file beside the program: the table built in
    EXPECT_TRUE(c.WebServices().Params().contains(QStringLiteral("[NFCe_SVRS_P]")));
    const QString arquivo = pasta.filePath(QStringLiteral("servicos.ini"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[NFCe_RS_H]\r\nUsar=NFCe_SVRS_H\r\n");
    f.close();
    // From here on the call without arguments finds a file, and its lines take the place of the
    // built-in table.
    c.Arquivos().SetIniServicos(arquivo);
    c.WebServices().LerParams();
    // The file was written with CR LF, and the lines must come without the CR or the keys would
    // not match.
    EXPECT_EQ(c.WebServices().Params().mid(0, 2),
              (QStringList{QStringLiteral("[NFCe_RS_H]"), QStringLiteral("Usar=NFCe_SVRS_H")}));
    c.LerParams(arquivo);
    EXPECT_EQ(c.WebServices().Params().value(1), QStringLiteral("Usar=NFCe_SVRS_H"));
}

TEST(ConfiguracoesNFe, AssignCopiaEPassaAoFacade) {
    // These settings belong to no component, so their setters had no facade to pass values to. The
    // values must reach the facade of nfe through Assign.
    TConfiguracoesNFe origem;
    origem.Geral().SetModeloDF(moNFCe);
    origem.Geral().SetCSC(QStringLiteral("X"));
    origem.WebServices().SetTimeOut(12345);
    origem.Certificados().SetSenha("s");
    origem.Arquivos().SetSepararPorCNPJ(true);
    origem.Arquivos().OrdenacaoPath() = {opCNPJ};
    TFisNFe nfe;
    nfe.Configuracoes().Assign(origem);
    EXPECT_EQ(nfe.Configuracoes().Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(nfe.Configuracoes().Geral().CSC(), QStringLiteral("X"));
    // The facade must hold the copied values too: copying only the fields would leave the
    // connection with its old timeout and password.
    EXPECT_EQ(nfe.SSL().TimeOut(), 12345);
    EXPECT_EQ(nfe.SSL().Senha(), QByteArray("s"));
    // The order of the folders is copied as well, so both sides build the same paths.
    EXPECT_EQ(nfe.Configuracoes().Arquivos().OrdenacaoPath(), QList<TTagOrdenacaoPath>{opCNPJ});
    EXPECT_EQ(nfe.GetNomeModeloDFe(), QStringLiteral("NFCe"));
}
