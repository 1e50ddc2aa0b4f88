// The services table: its text, the key lookup by version, the redirections
// and their errors, where the table comes from, and the schema files.
#include "UFisNFeServicos.h"
#include "UCaminhos.h"
#include "UFisDFeException.h"
#include "UFisNFeComponente.h"
#include "ULog.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// A component of the point of sale: NFC-e, schemas of the project.
class ComponenteNFCe {
public:
    // The schema folder is set for the lookups by layout, which take the message version from the
    // schema files there and fail when it holds none. State and environment stay at their
    // defaults, so a test that depends on them sets them or passes them in the call.
    ComponenteNFCe() {
        nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        nfe.Configuracoes().Arquivos().SetPathSchemas(QStringLiteral(VELK_SCHEMAS_DIR));
    }
    // Each test builds its own component, because the services table is loaded once per component
    // and later changes to its lines go unnoticed.
    TFisNFe nfe;
};

// The version comes in by value, so whatever the lookup writes back to it is lost here. Tests that
// check the version found call LerServicoDeParams or LerServicoChave themselves.
QString Url(TFisDFe& c, const QString& modelo, const QString& uf, TFisTipoAmbiente amb,
            const QString& servico, double versao) {
    return c.LerURLDeParams(modelo, uf, amb, servico, versao);
}

// Creates the parent folder first. WriteOnly truncates, so a second call replaces the content, and
// empty content leaves an empty file. The ASSERT ends this helper alone; the calling test runs on
// after a failed open.
void GravaArquivo(const QString& caminho, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// An empty result means that no EFisDFeException was thrown. Exceptions of other types pass
// through and fail the test.
QString MensagemDeErro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisDFeException& e) {
        return e.Mensagem();
    }
    return {};
}

} // namespace

TEST(TabelaServicos, TabelaInternaTemAs127SecoesEOsRedirecionamentos) {
    TIniMemoria tabela;
    // The built-in text goes straight into the reader, without a component, so neither a file
    // beside the program nor lines set by a host can change what is checked here.
    tabela.SetTexto(TextoTabelaEmbutida(QStringLiteral("FisNFeServicos")));
    const QStringList secoes = tabela.Sections();
    // The total also covers the SOAP and WSDL sections, not just those of states, so adding or
    // removing a section of either kind changes this number.
    EXPECT_EQ(secoes.size(), 127);
    // The suffix of a section name is the environment: P for production, H for homologation.
    for (const QString& ambiente : {QStringLiteral("P"), QStringLiteral("H")}) {
        EXPECT_TRUE(tabela.SectionExists(QStringLiteral("NFCe_SVAN_") + ambiente));
        // A section may exist and hold no keys. That differs from a missing section, which the
        // lookup reports with an error of its own.
        EXPECT_TRUE(tabela.ReadSection(QStringLiteral("NFCe_SVAN_") + ambiente).isEmpty());
        // "Usar" sends the lookup to another section. The target carries the suffix too, so
        // NFe_MA_H must lead to NFe_SVAN_H and not to the production section.
        EXPECT_EQ(
            tabela.ReadString(QStringLiteral("NFe_MA_") + ambiente, QStringLiteral("Usar"), {}),
            QStringLiteral("NFe_SVAN_") + ambiente);
        // SoapAction holds the name of another section, where the actions are kept. That name has
        // no environment suffix, so both environments of BA share one section.
        EXPECT_EQ(tabela.ReadString(QStringLiteral("NFe_BA_") + ambiente,
                                    QStringLiteral("SoapAction"), {}),
                  QStringLiteral("SOAP_V4_BA"));
        for (const QString& uf : {QStringLiteral("AC"), QStringLiteral("ES"), QStringLiteral("TO")})
            EXPECT_EQ(tabela.ReadString(QStringLiteral("NFe_%1_%2").arg(uf, ambiente),
                                        QStringLiteral("Usar"), {}),
                      QStringLiteral("NFe_SVRS_") + ambiente);
        // The redirection depends on the model as well as the state: BA has actions of its own for
        // NFe, yet for NFC-e it goes to SVRS.
        for (const QString& uf : {QStringLiteral("BA"), QStringLiteral("PE"), QStringLiteral("CE")})
            EXPECT_EQ(tabela.ReadString(QStringLiteral("NFCe_%1_%2").arg(uf, ambiente),
                                        QStringLiteral("Usar"), {}),
                      QStringLiteral("NFCe_SVRS_") + ambiente);
    }
    // No section may point to a WSDL section through a key, even though the WSDL_V4_SP section
    // itself stays in the table.
    for (const QString& secao : secoes)
        EXPECT_FALSE(tabela.ValueExists(secao, QStringLiteral("WSDL"))) << secao.toStdString();
    EXPECT_TRUE(tabela.Sections().contains(QStringLiteral("SOAP_V4_SP")));
    EXPECT_TRUE(tabela.Sections().contains(QStringLiteral("WSDL_V4_SP")));
}

TEST(TabelaServicos, IniEmMemoriaIgnoraCaixaEComentariosEGuardaAPrimeiraChave) {
    TIniMemoria ini;
    // The text mixes the awkward cases: CRLF ends, a comment, a key repeated in another case,
    // blanks around a key and its value, and a section opened again under another spelling.
    ini.SetTexto(QStringLiteral("; comentário\r\n[Um]\r\nA=1\r\na=2\r\n B = x y \r\n\r\n[dois]\r\n"
                                "C=3\r\n[UM]\r\nD=4\r\n"));
    // [UM] continues [Um] instead of starting a third section. The first spelling is the one
    // reported, in order of first appearance.
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("Um"), QStringLiteral("dois")}));
    // "A=1" comes before "a=2", and both are the same key, so the first value stays.
    EXPECT_EQ(ini.ReadString(QStringLiteral("um"), QStringLiteral("a"), {}), QStringLiteral("1"));
    // Blanks around the key and the value are cut, while the one inside "x y" is kept.
    EXPECT_EQ(ini.ReadString(QStringLiteral("UM"), QStringLiteral("b"), {}), QStringLiteral("x y"));
    // D was read under [UM], so it joins the keys of Um after B. The repeated "a" adds no second
    // entry, and C belongs to "dois".
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Um")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    // A missing section is no error at this level: the default passed in comes back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Tres"), QStringLiteral("A"), QStringLiteral("p")),
              QStringLiteral("p"));
}

// A key may end in "_" and a version. The exact version wins, then the highest one below it, then
// the key without a version. Asking URL-QRCode for 3.00 finds 1.00 and 2.00 below and takes v2;
// asking for 0.50 finds neither and falls to "sem".
TEST(TabelaServicos, ChaveDaVersaoExataOuDaMaiorAbaixoOuSemVersao) {
    TIniMemoria ini;
    // The suffix is compared as a number, so "_2.0" answers a request for 2.00. "_x" is no number
    // and must never be chosen, and the letter case of the key does not matter.
    ini.SetTexto(QStringLiteral("[S]\nNfeConsultaCadastro_2.0=cad2\nURL-QRCode=sem\n"
                                "url-qrcode_1.00=v1\nURL-QRCode_2.00=v2\nURL-QRCode_x=lixo\n"
                                "NfeStatusServico=status\n"));
    struct Caso {
        const char* servico;
        double pedida;
        const char* url;
        // Version expected after the call: that of the key used, or 0 when the key has no version
        // or no key was found.
        double versao;
    };
    const Caso casos[] = {
        {"NfeConsultaCadastro", 2.00, "cad2", 2.00},
        {"URL-QRCode", 3.00, "v2", 2.00},
        {"URL-QRCode", 2.00, "v2", 2.00},
        {"URL-QRCode", 1.00, "v1", 1.00},
        {"URL-QRCode", 0.50, "sem", 0},
        {"NfeStatusServico", 4.00, "status", 0},
        {"NfeInutilizacao", 4.00, "", 0},
    };
    for (const Caso& c : casos) {
        // The version is both input and output, so each case works on a copy of the one asked for.
        double versao = c.pedida;
        // A leftover value shows that the lookup clears the address when it finds nothing.
        QString url = QStringLiteral("antes");
        LerServicoChave(ini, QStringLiteral("s"), QString::fromLatin1(c.servico), versao, url);
        EXPECT_EQ(url, QString::fromLatin1(c.url)) << c.servico << " " << c.pedida;
        EXPECT_DOUBLE_EQ(versao, c.versao) << c.servico << " " << c.pedida;
    }
    // With the whole section missing the address is cleared but the version stays as asked. A
    // missing key in a section that exists, such as NfeInutilizacao above, sets it to 0.
    double versao = 4.00;
    QString url = QStringLiteral("antes");
    LerServicoChave(ini, QStringLiteral("Outra"), QStringLiteral("URL-QRCode"), versao, url);
    EXPECT_TRUE(url.isEmpty());
    EXPECT_DOUBLE_EQ(versao, 4.00);
}

TEST(TabelaServicos, NFCeDoACEmProducaoAutorizaPelaSVRS) {
    ComponenteNFCe c;
    double versao = 4.00;
    QString url, servico, soap;
    // This overload takes model, state and environment from the call instead of the configuration,
    // and the version wanted goes in through versao.
    c.nfe.LerServicoDeParams(QStringLiteral("NFCe"), QStringLiteral("AC"), taProducao,
                             QStringLiteral("NfeAutorizacao"), versao, url, servico, soap);
    EXPECT_EQ(url, QStringLiteral("https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/"
                                  "NFeAutorizacao4.asmx"));
    EXPECT_DOUBLE_EQ(versao, 4.00);
    // The table gives no service name or action here, and the lookup reports both as empty rather
    // than inventing them. NomesServicoV4 is what supplies the standard names.
    EXPECT_TRUE(servico.isEmpty());
    EXPECT_TRUE(soap.isEmpty());
}

TEST(TabelaServicos, SecaoDaBAParaNFeDaAAcaoSoapDeSuaSecao) {
    // The model is left at its default, which leads to the NFe sections.
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(QStringLiteral(VELK_SCHEMAS_DIR));
    nfe.Configuracoes().WebServices().SetUF(QStringLiteral("BA"));
    nfe.Configuracoes().WebServices().SetAmbiente(taProducao);
    // The overload by layout finds the version itself, so the 0 is just a start value and must
    // come back as 4.00.
    double versao = 0;
    QString url, servico, soap;
    nfe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, soap);
    EXPECT_EQ(url, QStringLiteral("https://nfe.sefaz.ba.gov.br/webservices/NFeStatusServico4/"
                                  "NFeStatusServico4.asmx"));
    // The action comes from the section that SoapAction names, SOAP_V4_BA, and not from the
    // section that holds the address.
    EXPECT_EQ(soap, QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/"
                                   "nfeStatusServicoNF"));
    EXPECT_DOUBLE_EQ(versao, 4.00);
}

TEST(TabelaServicos, VersaoDaMensagemEADoMelhorSchemaPresente) {
    ComponenteNFCe c;
    c.nfe.Configuracoes().WebServices().SetUF(QStringLiteral("PR"));
    double versao = 0;
    QString url, servico, soap;
    c.nfe.LerServicoDeParams(LayNFeEvento, versao, url, servico, soap);
    // No environment was set, so the homologation address also pins the default environment.
    EXPECT_EQ(url,
              QStringLiteral("https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeRecepcaoEvento4"));
    // The message version follows the schema file and not the service: the address ends in "4",
    // yet the event message is 1.00.
    EXPECT_DOUBLE_EQ(versao, 1.00); // envEvento_v1.00.xsd
    EXPECT_EQ(c.nfe.LerVersaoDeParams(LayNfeStatusServico), QStringLiteral("4.00"));
}

TEST(TabelaServicos, ErrosDaBuscaComAsMensagensExatas) {
    struct Caso {
        // Lines of a table for this case alone; empty means that the built-in table is used.
        QString tabela;
        QString modelo, uf, servico;
        QString mensagem;
    };
    // The first two cases close a loop, SP to itself and SP to X to SP, and the message names the
    // section reached twice. In the third the target is missing, and the message names the target,
    // not the section that redirects. The fourth finds its section but no key for the service. The
    // last two are refused for an empty model or state.
    const QList<Caso> casos = {
        {QStringLiteral("[NFCe_SP_P]\nUsar=NFCe_SP_P\n"), QStringLiteral("NFCe"),
         QStringLiteral("SP"), QStringLiteral("NfeStatusServico"),
         QStringLiteral("Redirecionamento circular detectado: Sessão \"NFCe_SP_P\" no arquivo "
                        "\"FisNFeServicos\"")},
        {QStringLiteral("[NFCe_SP_P]\nUsar=NFCe_X_P\n[NFCe_X_P]\nUsar=NFCe_SP_P\n"),
         QStringLiteral("NFCe"), QStringLiteral("SP"), QStringLiteral("NfeStatusServico"),
         QStringLiteral("Redirecionamento circular detectado: Sessão \"NFCe_SP_P\" no arquivo "
                        "\"FisNFeServicos\"")},
        {QStringLiteral("[NFCe_SP_P]\nUsar=NFCe_Y_P\n"), QStringLiteral("NFCe"),
         QStringLiteral("SP"), QStringLiteral("NfeStatusServico"),
         QStringLiteral("Sessão \"NFCe_Y_P\", não encontrada no arquivo \"FisNFeServicos\"")},
        {{},
         QStringLiteral("NFe"),
         QStringLiteral("AM"),
         QStringLiteral("NfeConsultaCadastro"),
         QStringLiteral("URL para o serviço \"NfeConsultaCadastro\" não encontrada na sessão "
                        "\"NFe_AM_P\" no arquivo \"FisNFeServicos\"")},
        {{},
         QString(),
         QStringLiteral("AM"),
         QStringLiteral("NfeStatusServico"),
         QStringLiteral("ModeloDFe não pode ser vazio")},
        {{},
         QStringLiteral("NFe"),
         QString(),
         QStringLiteral("NfeStatusServico"),
         QStringLiteral("UF não pode ser vazia")},
    };
    for (const Caso& caso : casos) {
        // A new component per case, or the table loaded by the first case would serve the others
        // too.
        ComponenteNFCe c;
        if (!caso.tabela.isEmpty())
            c.nfe.Configuracoes().WebServices().SetParams(caso.tabela.split(u'\n'));
        EXPECT_EQ(MensagemDeErro(
                      [&] { Url(c.nfe, caso.modelo, caso.uf, taProducao, caso.servico, 4.00); }),
                  caso.mensagem);
    }
}

// The contingency form of emission puts SVC-AN where the state would stand in the section name.
// The missing section must raise an error and not fall back to the section of the state.
TEST(TabelaServicos, NFCeEmSVCANProcuraSecaoQueATabelaNaoTem) {
    ComponenteNFCe c;
    c.nfe.Configuracoes().Geral().SetFormaEmissao(teSVCAN);
    double versao = 0;
    QString url, servico, soap;
    EXPECT_EQ(MensagemDeErro(
                  [&] { c.nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap); }),
              QStringLiteral("Sessão \"NFCe_SVC-AN_H\", não encontrada no arquivo "
                             "\"FisNFeServicos\""));
}

TEST(TabelaServicos, QRCodePorVersaoCaiNaMaiorChaveAbaixo) {
    ComponenteNFCe c;
    struct Caso {
        const char* uf;
        double versao;
        const char* url;
    };
    // For MG, 3.00 falls to the key of 2.00. SP shows that an old version keeps an address of its
    // own: 1.00 gives the older consultation page and 3.00 the newer address.
    const Caso casos[] = {
        {"MG", 3.00, "https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml"},
        {"MG", 2.00, "https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml"},
        {"SP", 3.00, "https://www.nfce.fazenda.sp.gov.br/qrcode"},
        {"SP", 1.00,
         "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx"},
        {"RS", 3.00, "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx"},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(Url(c.nfe, QStringLiteral("NFCe"), QString::fromLatin1(caso.uf), taProducao,
                      QStringLiteral("URL-QRCode"), caso.versao),
                  QString::fromLatin1(caso.url))
            << caso.uf << " " << caso.versao;
    // MG has only keys of version 2.00: version 1 finds none.
    EXPECT_EQ(MensagemDeErro([&] {
                  // There is no key without a version to fall back on either, so the lookup raises
                  // an error instead of returning an empty address.
                  Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("MG"), taProducao,
                      QStringLiteral("URL-QRCode"), 1.00);
              }),
              QStringLiteral("URL para o serviço \"URL-QRCode\" não encontrada na sessão "
                             "\"NFCe_MG_P\" no arquivo \"FisNFeServicos\""));
}

// Every state, both environments: what the lookups give is the published address.
TEST(TabelaServicos, EnderecosDaNFCeDeTodosOsEstados) {
    QFile arquivo(QStringLiteral(":/teste-servicos/enderecos_nfce.csv"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QStringList linhas =
        QString::fromUtf8(arquivo.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One heading line plus 27 states in two environments gives 55 lines, so a state missing from
    // the list fails here instead of going unchecked.
    ASSERT_EQ(linhas.size(), 1 + 27 * 2);
    ComponenteNFCe c;
    // GetURLConsultaNFCe has no argument for the QR code version and reads it from the
    // configuration; the lookups through Url get theirs as an argument.
    c.nfe.Configuracoes().Geral().SetVersaoQRCode(veqr300);
    for (const QString& linha : linhas.mid(1)) {
        // Field order: state, environment, authorisation address, QR code address, consultation
        // address. An address with a comma in it would break the count of five.
        const QStringList campo = linha.split(u',');
        ASSERT_EQ(campo.size(), 5);
        const QString& uf = campo[0];
        const TFisTipoAmbiente amb = campo[1] == u"P" ? taProducao : taHomologacao;
        // The first four characters, such as "SP,P", name the state and the environment in a
        // failure.
        const std::string onde = linha.left(4).toStdString();
        EXPECT_EQ(
            Url(c.nfe, QStringLiteral("NFCe"), uf, amb, QStringLiteral("NfeAutorizacao"), 4.00),
            campo[2])
            << onde;
        // One column serves both versions, so the two lookups must give the same address whether
        // the state has a key for 3.00 or falls back from it.
        for (double versao : {2.00, 3.00})
            EXPECT_EQ(
                Url(c.nfe, QStringLiteral("NFCe"), uf, amb, QStringLiteral("URL-QRCode"), versao),
                campo[3])
                << onde << " " << versao;
        // The state goes in as its numeric code here, not as its abbreviation, hence the
        // conversion.
        EXPECT_EQ(c.nfe.GetURLConsultaNFCe(SiglaUFParaCodigo(uf), amb, 4.00), campo[4]) << onde;
    }
}

TEST(TabelaServicos, ConsultaDeEstadoComChavesSo200ValeParaAsVersoes2e3) {
    ComponenteNFCe c;
    // The same component is used for both versions: the setting is read at each call, even after
    // the table has been loaded.
    for (TpcnVersaoQrCode v : {veqr200, veqr300}) {
        c.nfe.Configuracoes().Geral().SetVersaoQRCode(v);
        EXPECT_EQ(c.nfe.GetURLConsultaNFCe(31, taHomologacao, 4.00),
                  QStringLiteral("https://hportalsped.fazenda.mg.gov.br/portalnfce"));
    }
}

TEST(TabelaServicos, OrigemPreferidaLinhasDepoisArquivoDepoisTabelaInterna) {
    const QString arquivo = PastaPrograma() + QStringLiteral("FisNFeServicos.ini");
    // The file lies beside the test program, where any component that loads its table afterwards
    // would find it, so it has to be emptied again further down.
    GravaArquivo(arquivo, "[NFCe_RS_P]\r\nNfeStatusServico_4.00=https://arquivo.exemplo\r\n");
    {
        ComponenteNFCe c; // the file beside the program wins over the table built in
        EXPECT_EQ(Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
                      QStringLiteral("NfeStatusServico"), 4.00),
                  QStringLiteral("https://arquivo.exemplo"));
        // Loading from the file also fills Params with its lines, so the configuration shows the
        // table in use.
        EXPECT_EQ(c.nfe.Configuracoes().WebServices().Params().value(0),
                  QStringLiteral("[NFCe_RS_P]"));
    }
    {
        ComponenteNFCe c; // lines set by the host win over the file
        // The lines must be set before the first lookup, which loads the table. The key has no
        // version here and still answers the request for 4.00.
        c.nfe.Configuracoes().WebServices().SetParams(
            {QStringLiteral("[NFCe_RS_P]"), QStringLiteral("NfeStatusServico=https://linhas")});
        EXPECT_EQ(Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
                      QStringLiteral("NfeStatusServico"), 4.00),
                  QStringLiteral("https://linhas"));
    }
    GravaArquivo(arquivo, ""); // an empty file counts as none
    {
        ComponenteNFCe c;
        EXPECT_EQ(Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
                      QStringLiteral("NfeStatusServico"), 4.00),
                  QStringLiteral("https://nfce.sefazrs.rs.gov.br/ws/NfeStatusServico/"
                                 "NfeStatusServico4.asmx"));
    }
}

TEST(TabelaServicos, TabelaCarregadaUmaVezComOrigemNoLogUmaVez) {
    ComponenteNFCe c;
    // Building and configuring the component does not load the table; the first lookup does.
    EXPECT_FALSE(c.nfe.IniParamsCarregado());
    Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
        QStringLiteral("NfeStatusServico"), 4.00);
    EXPECT_TRUE(c.nfe.IniParamsCarregado());
    // These lines come after the load, so they must have no effect: the lookup below still gives
    // the built-in address.
    c.nfe.Configuracoes().WebServices().SetParams(
        {QStringLiteral("[NFCe_RS_P]"), QStringLiteral("NfeStatusServico=outra")});
    EXPECT_EQ(Url(c.nfe, QStringLiteral("NFCe"), QStringLiteral("RS"), taProducao,
                  QStringLiteral("NfeStatusServico"), 4.00),
              QStringLiteral("https://nfce.sefazrs.rs.gov.br/ws/NfeStatusServico/"
                             "NfeStatusServico4.asmx"));
    QFile log(ArquivoLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    // The count runs over the whole log file, so it needs a log in which no earlier component has
    // recorded the built-in table.
    EXPECT_EQ(texto.count(QStringLiteral("Tabela de serviços: tabela interna \"FisNFeServicos\"")),
              1);
}

TEST(TabelaServicos, SchemaDaVersaoExataOuDaMaiorAbaixo) {
    QTemporaryDir pasta;
    // The lookup goes by file name, so a stub is enough as content.
    for (const char* nome : {"consStatServ_v3.10.xsd", "consStatServ_v4.00.xsd", "nfe_v3.10.xsd",
                             "leiauteNFe_v4.00.xsd"})
        GravaArquivo(pasta.filePath(QString::fromLatin1(nome)), "<xs:schema/>");
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(pasta.path());
    struct Caso {
        const char* schema;
        double pedida;
        const char* arquivo;
        // Version expected after the call: that of the file found, or 0 when there is none.
        double versao;
    };
    // 5.00 has no file, so the scan takes the highest version below it, 4.00. For 3.00 both files
    // are newer and nothing is found: a newer schema never stands in for an older one.
    const Caso casos[] = {
        {"consStatServ", 4.00, "consStatServ_v4.00.xsd", 4.00},
        {"consStatServ", 5.00, "consStatServ_v4.00.xsd", 4.00},
        {"consstatserv", 3.10, "consStatServ_v3.10.xsd", 3.10},
        {"consStatServ", 3.00, "", 0},
        {"Nfe", 3.10, "nfe_v3.10.xsd", 3.10}, // the exact name, letter case ignored
        {"Nfe", 4.00, "", 0},                 // the scan needs "Nfe_v" exactly
    };
    for (const Caso& caso : casos) {
        double versao = caso.pedida;
        QString arquivo;
        nfe.AcharArquivoSchema(QString::fromLatin1(caso.schema), versao, arquivo);
        // The path must carry the name as it is on disk, even when the schema was asked for in
        // other letters, as with "consstatserv".
        const QString esperado =
            *caso.arquivo ? pasta.path() + u'/' + QString::fromLatin1(caso.arquivo) : QString();
        EXPECT_EQ(arquivo, esperado) << caso.schema << " " << caso.pedida;
        EXPECT_DOUBLE_EQ(versao, caso.versao) << caso.schema << " " << caso.pedida;
    }
    // Only the 3.10 file of the authorisation: the service keeps its address's version.
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    nfe.Configuracoes().WebServices().SetUF(QStringLiteral("RS"));
    double versao = 0;
    QString url, servico, soap;
    nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
    EXPECT_DOUBLE_EQ(versao, 4.00);
    // The layout is first turned into its schema name, consStatServ, and the result is the full
    // path of the file, not just its name.
    EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 4.00),
              pasta.path() + QStringLiteral("/consStatServ_v4.00.xsd"));
}

TEST(TabelaServicos, NomesEVersoesDeArquivosDeSchema) {
    TFisNFe nfe;
    EXPECT_EQ(nfe.ObterVersaoArquivoSchema(QStringLiteral("consStatServ_v4.00.xsd")),
              QStringLiteral("4.00"));
    EXPECT_EQ(nfe.ObterVersaoArquivoSchema(QStringLiteral("e110111_v1.00")), QStringLiteral("1.0"));
    EXPECT_EQ(nfe.ObterVersaoArquivoSchema(QStringLiteral("tiposBasico.xsd")), QString());
    // A decimal comma is read like a point, and text that is no number gives 0, the value that
    // stands for "no version".
    EXPECT_DOUBLE_EQ(nfe.TextoParaVersaoSchema(QStringLiteral("4,00")), 4.00);
    EXPECT_DOUBLE_EQ(nfe.TextoParaVersaoSchema(QStringLiteral("x")), 0);
    // The way back keeps the same rule: 0 becomes empty text. Other versions get two decimals, as
    // in the file names, so 1.1 becomes "1.10".
    EXPECT_EQ(nfe.VersaoSchemaParaTexto(0), QString());
    EXPECT_EQ(nfe.VersaoSchemaParaTexto(1.1), QStringLiteral("1.10"));
    EXPECT_EQ(nfe.ObterNomeSchemaServico(QStringLiteral("NfeAutorizacao")), QStringLiteral("Nfe"));
    EXPECT_EQ(nfe.ObterNomeSchemaServico(QStringLiteral("RecepcaoEvento")),
              QStringLiteral("envEvento"));
    // An address that is not a message service has no schema, and the empty name says so.
    EXPECT_EQ(nfe.ObterNomeSchemaServico(QStringLiteral("URL-QRCode")), QString());
}

// A lookup by layout needs a schema to know the message version, so an empty folder stops it with
// an error even though the table has the address.
TEST(TabelaServicos, PastaSemSchemaFazTodaBuscaDeServicoFalhar) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(pasta.path());
    nfe.Configuracoes().WebServices().SetUF(QStringLiteral("RS"));
    double versao = 0;
    QString url, servico, soap;
    EXPECT_EQ(MensagemDeErro(
                  [&] { nfe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, soap); }),
              QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + pasta.path() +
                  u'/');
    // The log has the same message on one line, without the line break that the exception text
    // carries before the folder.
    EXPECT_TRUE(teste::TextoLog().contains(
        QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: ") + pasta.path() + u'/'))
        << teste::TextoLog().toStdString();
}
