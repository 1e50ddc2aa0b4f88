// The fiscal component: code tests, schema names, contingency key, writing of
// XML files, errors and their log, status, and the link to its receipt report.
#include "UFisNFeComponente.h"
#include "UCaminhos.h"
#include "UCp1252.h"
#include "UFisCampo.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace velk;

namespace {

// Catches EFisDFeException alone and gives its Mensagem(); an empty result means nothing was
// raised. The return value of the action is dropped, so a Gravar that returns false also looks
// empty here.
QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisDFeException& e) {
        return e.Mensagem();
    }
    return {};
}

// A file that cannot be opened reads as empty, so a comparison with expected text also fails when
// the file is missing.
QByteArray Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report that prints nothing: the link is what is tested.
class RelatorioTeste : public TFisDFeDANFeReport {
public:
    using TFisDFeDANFeReport::TFisDFeDANFeReport;
    void ImprimirDANFE(const TNFe*) override {}
    void ImprimirDANFECancelado(const TNFe*) override {}
    void ImprimirDANFEResumido(const TNFe*) override {}
    void ImprimirDANFEPDF(const TNFe*) override {}
    void ImprimirDANFEPDF(QIODevice&, const TNFe*) override {}
    void ImprimirDANFEResumidoPDF(const TNFe*) override {}
    void ImprimirDANFEResumidoPDF(QIODevice&, const TNFe*) override {}
    void ImprimirEVENTO(const TNFe*) override {}
    void ImprimirEVENTOPDF(const TNFe*) override {}
    void ImprimirINUTILIZACAO(const TNFe*) override {}
    void ImprimirINUTILIZACAOPDF(const TNFe*) override {}
};

} // namespace

TEST(ComponenteNFe, CodigosDeSituacao) {
    struct Caso {
        int cStat;
        bool confirmada, cancelada;
    };
    // No code is both confirmed and cancelled, and 110 and 204 are neither: an answer that is not
    // a confirmation must not be taken for a cancellation.
    const Caso casos[] = {{100, true, false}, {120, true, false},  {150, true, false},
                          {101, false, true}, {135, false, true},  {151, false, true},
                          {155, false, true}, {110, false, false}, {204, false, false}};
    for (const Caso& c : casos) {
        EXPECT_EQ(TFisNFe::CstatConfirmada(c.cStat), c.confirmada) << c.cStat;
        // CstatProcessado is held to the same column as CstatConfirmada, so the two must agree on
        // each code of the table.
        EXPECT_EQ(TFisNFe::CstatProcessado(c.cStat), c.confirmada) << c.cStat;
        EXPECT_EQ(TFisNFe::CstatCancelada(c.cStat), c.cancelada) << c.cStat;
    }
}

TEST(ComponenteNFe, UsaAutorizacaoPorVersaoModeloEEstado) {
    struct Caso {
        TpcnVersaoDF versao;
        TpcnModeloDF modelo;
        int uf;
        bool resultado;
    };
    // Version 4.00 is accepted for both models and 3.00 is not. With 3.10 the consumer note
    // depends on the state: 35 uses authorisation and 13 does not, while the other model uses it
    // in state 13 too.
    const Caso casos[] = {
        {ve310, moNFCe, 13, false}, {ve310, moNFCe, 35, true}, {ve400, moNFCe, 13, true},
        {ve310, moNFe, 13, true},   {ve400, moNFe, 35, true},  {ve300, moNFe, 35, false},
        {ve200, moNFCe, 35, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TFisNFe::EhAutorizacao(c.versao, c.modelo, c.uf), c.resultado)
            << c.versao << " " << c.modelo << " " << c.uf;
}

TEST(ComponenteNFe, IdentificaOSchemaDeUmXml) {
    // For an event the tpEvento value decides, not the root element. Blanks around it are ignored,
    // 210210 and 210240 share one schema, and an unknown root falls back to schNfe.
    const std::pair<const char*, TSchemaNFe> casos[] = {
        {"<NFe><infNFe Id=\"x\"/></NFe>", schNfe},
        {"<cancNFe><infCanc/></cancNFe>", schcancNFe},
        {"<inutNFe><infInut/></inutNFe>", schInutNFe},
        {"<evento><infEvento><tpEvento>110111</tpEvento></infEvento></evento>",
         schEnvEventoCancNFe},
        {"<evento><infEvento><tpEvento> 210210 </tpEvento></infEvento></evento>",
         schEnvConfRecebto},
        {"<evento><infEvento><tpEvento>210240</tpEvento></infEvento></evento>", schEnvConfRecebto},
        {"<evento><infEvento><tpEvento>110140</tpEvento></infEvento></evento>", schEnvEPEC},
        {"<evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>", schEnvCCe},
        {"<outro/>", schNfe},
    };
    for (const auto& [xml, schema] : casos)
        EXPECT_EQ(TFisNFe::IdentificaSchema(QString::fromLatin1(xml)), schema) << xml;
}

TEST(ComponenteNFe, ChaveDeContingencia) {
    TNFe exterior;
    exterior.Dest.EnderDest.UF = QStringLiteral("EX");
    exterior.Dest.CNPJCPF = QStringLiteral("12345678000195");
    exterior.Ide.tpEmis = teFSDA;
    // Read as cents this is 123456.5, and rounding to even keeps 123456 where rounding up would
    // give 123457.
    exterior.Total.ICMSTot.vNF = *Currency::DeTextoXml(u"1234.565"); // half a cent: to even
    exterior.Total.ICMSTot.vST = *Currency::DeTextoXml(u"10");
    exterior.Ide.dEmi = DataHoraParaDias(QDateTime(QDate(2024, 5, 7), QTime(9, 0)));

    TNFe saida;
    saida.Ide.tpNF = tnSaida;
    saida.Dest.EnderDest.cMun = 3550308;
    saida.Emit.EnderEmit.cMun = 3106200;
    saida.Dest.CNPJCPF = QStringLiteral("12345678000195");
    saida.Ide.tpEmis = teNormal;
    saida.Total.ICMSTot.vNF = *Currency::DeTextoXml(u"10.50");
    saida.Total.ICMSTot.vICMS = *Currency::DeTextoXml(u"1");
    saida.Ide.dEmi = DataHoraParaDias(QDateTime(QDate(2024, 5, 15), QTime(9, 0)));

    TNFe restoZero; // weighted sum leaves remainder 0: check digit 0
    restoZero.Ide.tpNF = tnEntrada;
    restoZero.Dest.EnderDest.cMun = 3550308;
    restoZero.Emit.EnderEmit.cMun = 3106200;
    restoZero.Dest.CNPJCPF = QStringLiteral("12345678000195");
    restoZero.Ide.tpEmis = teSVCRS;
    restoZero.Total.ICMSTot.vNF = *Currency::DeTextoXml(u"0.02");
    restoZero.Ide.dEmi = DataHoraParaDias(QDateTime(QDate(2024, 2, 28), QTime(9, 0)));

    // The key reads 99, 5, fourteen zeros, 00000000123456, 2, 1, 07, 4. EX gives 99 and replaces
    // the CNPJ by zeros; then come the total in cents, 2 for no ICMS, 1 for ICMS by substitution,
    // the day and the check digit. Weights 2 to 9 from the right sum to 238, remainder 7, so the
    // digit is 11 - 7 = 4.
    EXPECT_EQ(TFisNFe::GerarChaveContingencia(exterior),
              QStringLiteral("995000000000000000000000012345621074"));
    // An outgoing note takes the state from the recipient's city, 3550308 giving 35, and teNormal
    // is written as 0. The total 10.50 becomes 1050 cents, ICMS is present (1), substitution is
    // not (2), and the day is 15. The weighted sum 324 leaves 5, so the digit is 6.
    EXPECT_EQ(TFisNFe::GerarChaveContingencia(saida),
              QStringLiteral("350123456780001950000000000105012156"));
    // An incoming note takes the state from the issuer's city instead, 3106200 giving 31. The
    // weighted sum is 308, exactly 28 times 11, and 11 - 0 would not fit in one digit, hence 0.
    EXPECT_EQ(TFisNFe::GerarChaveContingencia(restoZero),
              QStringLiteral("317123456780001950000000000000222280"));
}

TEST(ComponenteNFe, GravarNaPastaSalvarComDeclaracaoUtf8) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    // Neither level of this path exists yet, so the first Gravar must create both.
    const QString salvar = pasta.filePath(QStringLiteral("nova/Docs"));
    nfe.Configuracoes().Arquivos().SetPathSalvar(salvar);
    struct Caso {
        QByteArray entrada;
        bool utf8;
        QByteArray gravado;
    };
    const QByteArray declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // In order: a missing declaration is added; an existing one is kept as written while the <->
    // marks are dropped; bytes declared as ISO-8859-1 are converted and get the UTF-8 declaration;
    // text already declared as UTF-8 stays as it is even with the flag false, or the accent would
    // be encoded twice.
    const QList<Caso> casos = {
        {"<a>1</a>", true, declaracao + "<a>1</a>"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a><-><->x</a>", true,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>x</a>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + ParaCp1252(QStringLiteral("Ação")) +
             "</a>",
         false, declaracao + QStringLiteral("<a>Ação</a>").toUtf8()},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>é</a>", false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>é</a>"},
    };
    for (const Caso& c : casos) {
        // With no folder in the name and an empty aPath the file goes to PathSalvar. The name is
        // the same each time, so each case also replaces the file of the one before.
        ASSERT_TRUE(nfe.Gravar(QStringLiteral("nota-nfe.xml"), c.entrada, {}, c.utf8));
        EXPECT_EQ(Conteudo(salvar + QStringLiteral("/nota-nfe.xml")), c.gravado)
            << c.entrada.constData();
    }
    // The folder of the name wins, then aPath.
    ASSERT_TRUE(nfe.Gravar(pasta.filePath(QStringLiteral("a/b.xml")), "<b/>",
                           pasta.filePath(QStringLiteral("c"))));
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("a/b.xml"))));
    ASSERT_TRUE(nfe.Gravar(QStringLiteral("d.xml"), "<d/>", pasta.filePath(QStringLiteral("c"))));
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("c/d.xml"))));
}

TEST(ComponenteNFe, GravarSemNomeOuSemPastaGravavel) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    QStringList log;
    bool tratar = false;
    // The handler reads tratar by reference, so changing that variable later turns the same error
    // from raised into handled.
    nfe.SetOnGerarLog([&](const QString& linha, bool& tratado) {
        log << linha;
        tratado = tratar;
    });
    // A path ending in a slash has a folder but no file name.
    EXPECT_EQ(Erro([&] { nfe.Gravar(pasta.filePath(QStringLiteral("x/")), "<a/>"); }),
              QStringLiteral("Nome de arquivo não informado"));
    EXPECT_EQ(log, QStringList{QStringLiteral("ERRO: Nome de arquivo não informado")});

    // A plain file stands where a folder is needed, so arquivo/sub cannot be created, whatever the
    // rights of the user running the test.
    QFile bloqueio(pasta.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    const QString erro = Erro([&] {
        nfe.Gravar(QStringLiteral("n.xml"), "<a/>", pasta.filePath(QStringLiteral("arquivo/sub")));
    });
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao salvar.\r\n"))) << erro.toStdString();

    tratar = true;
    // Once the handler marks the error as handled nothing is raised, and false is the only sign
    // the caller gets that the file was not written.
    EXPECT_FALSE(nfe.Gravar(QString(), "<a/>"));
}

// The signed note's file is replaced by its nfeProc after authorisation. A
// process killed in the middle of that write must leave the old file or the
// new one whole: the file-size limit stops the child at a known byte of its
// write and the signal handler kills it there.
namespace {

// Shared by parent and child, so that both work on the same file in the folder handed over by the
// environment.
const QString NomeNotaGravada =
    QStringLiteral("35240112345678000199650010000000011000000010-nfe.xml");

// Just over 1 MiB, four times the child's limit of 256 KiB, so the limit strikes well inside the
// write. The filler differs from the 'a' of the signed note, so a mixture of the two would be
// noticed.
QByteArray NotaProcessada() {
    return "<nfeProc><NFe>" + QByteArray(1024 * 1024, 'b') + "</NFe><protNFe/></nfeProc>";
}

} // namespace

// The child of GravarMortoNoMeioDaEscritaNaoDeixaArquivoCurto: writes the
// processed note over the parent's file and dies a quarter of the way in.
TEST(ComponenteNFe, DISABLED_GravaEMorreNoMeio) {
    // Set by the parent test. Without it the test stops here, before the signal handler and the
    // limit touch the process.
    const QString pasta = qEnvironmentVariable("VELK_TEST_NOTE_DIR");
    ASSERT_FALSE(pasta.isEmpty())
        << "só como filho de GravarMortoNoMeioDaEscritaNaoDeixaArquivoCurto";
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSalvar(pasta);
    // SIGKILL cannot be caught and runs no destructor, so Gravar gets no chance to tidy up, much
    // as in a power cut to the process. The handler must be in place before the limit is set.
    std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
    // The limit belongs to the process, which is why this runs in a child: in the parent it would
    // hold for the later tests too.
    const rlimit limite{256 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limite);
    try {
        nfe.Gravar(NomeNotaGravada, NotaProcessada());
    } catch (...) {
    }
    // Reached only if the write did not kill the process. Leaving with code 0 lets the parent see
    // that the child did not die, and _exit skips the rest of the test run.
    _exit(0);
}

TEST(ComponenteNFe, GravarMortoNoMeioDaEscritaNaoDeixaArquivoCurto) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSalvar(pasta.path());
    const QString& nome = NomeNotaGravada;
    const QByteArray assinada = "<NFe>" + QByteArray(64 * 1024, 'a') + "</NFe>";
    const QByteArray processada = NotaProcessada();
    ASSERT_TRUE(nfe.Gravar(nome, assinada));
    // Kept as read from disk, since Gravar puts the declaration in front of the text it was given;
    // the checks with endsWith allow for the same prefix.
    const QByteArray antes = Conteudo(pasta.filePath(nome));
    ASSERT_TRUE(antes.endsWith(assinada));

    // The child is found by its full name and carries the DISABLED_ prefix to stay out of normal
    // runs, so renaming that test means changing this string.
    const teste::ResultadoFilho filho =
        teste::RodaCasoComoFilho(QStringLiteral("ComponenteNFe.DISABLED_GravaEMorreNoMeio"),
                                 {{QStringLiteral("VELK_TEST_NOTE_DIR"), pasta.path()}});
    ASSERT_TRUE(filho.terminou) << "o filho passou do limite e foi encerrado";
    // Without a death in mid-write the comparison below would prove nothing, so this stops the
    // test first.
    ASSERT_TRUE(filho.caiu) << "o processo devia morrer durante a escrita (código " << filho.codigo
                            << ")\n"
                            << filho.saida.toStdString();
    EXPECT_EQ(Conteudo(pasta.filePath(nome)), antes);

    // The next write, not interrupted, replaces it whole.
    ASSERT_TRUE(nfe.Gravar(nome, processada));
    EXPECT_TRUE(Conteudo(pasta.filePath(nome)).endsWith(processada));
}

// A write the system refuses (here the file-size limit, without the signal)
// raises and leaves the old file as it was.
TEST(ComponenteNFe, GravarQueFalhaLevantaEMantemOAntigo) {
    QTemporaryDir pasta;
    TFisNFe nfe;
    const QString arquivo = pasta.filePath(QStringLiteral("nota.xml"));
    ASSERT_TRUE(nfe.Gravar(arquivo, "<NFe>antiga</NFe>"));
    const QByteArray antes = Conteudo(arquivo);

    QString erro;
    {
        // The limit lasts as long as this object. The block ends it before the checks, and the
        // 4096 bytes are four times what it lets through.
        teste::DiscoCheio disco(1024);
        erro = Erro([&] { nfe.Gravar(arquivo, QByteArray(4096, 'x')); });
    }

    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao salvar.\r\nNão foi possível gravar o "
                                               "arquivo ")))
        << erro.toStdString();
    EXPECT_EQ(Conteudo(arquivo), antes);
    // Hidden files are listed too, so a temporary whose name starts with a dot would also be
    // found.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"nota.xml"})
        << "nenhum temporário fica na pasta";
}

TEST(ComponenteNFe, GerarExceptionLogaELevantaSalvoSeTratado) {
    TFisNFe nfe;
    EXPECT_EQ(Erro([&] { nfe.GerarException(QStringLiteral("ERRO: Nenhum Evento")); }),
              QStringLiteral("ERRO: Nenhum Evento"));
    const std::runtime_error causa("falha do disco");
    // The cause goes on a line of its own after the message; with an empty message, as in the next
    // check, it stands alone without the line break.
    EXPECT_EQ(Erro([&] { nfe.GerarException(QStringLiteral("Erro ao salvar."), &causa); }),
              QStringLiteral("Erro ao salvar.\r\nfalha do disco"));
    EXPECT_EQ(Erro([&] { nfe.GerarException({}, &causa); }), QStringLiteral("falha do disco"));
    QString linha;
    nfe.SetOnGerarLog([&](const QString& l, bool& tratado) {
        // The handler receives the line with the prefix ERRO:, while the exceptions above carry
        // the message without any addition.
        linha = l;
        tratado = true;
    });
    EXPECT_NO_THROW(nfe.GerarException(QStringLiteral("Mensagem")));
    EXPECT_EQ(linha, QStringLiteral("ERRO: Mensagem"));
}

TEST(ComponenteNFe, StatusAvisaACadaMudanca) {
    TFisNFe nfe;
    QList<TStatusFisNFe> vistos;
    nfe.SetOnStatusChange([&](QObject* quem) {
        EXPECT_EQ(quem, &nfe);
        // Reading Status() inside the handler requires the new value to be stored before the
        // notice goes out.
        vistos << nfe.Status();
    });
    EXPECT_EQ(nfe.Status(), stIdle);
    nfe.SetStatus(stNFeStatusServico);
    nfe.SetStatus(stNFeStatusServico);
    nfe.SetStatus(stIdle);
    // Three calls but two notices: repeating stNFeStatusServico changes nothing and stays silent.
    EXPECT_EQ(vistos, (QList<TStatusFisNFe>{stNFeStatusServico, stIdle}));
}

TEST(ComponenteNFe, LigacaoComORelatorioNosDoisLados) {
    // Held by pointer so that each side can be destroyed in the middle of the test while the other
    // is still alive.
    auto nfe = std::make_unique<TFisNFe>();
    TFisNFe outra;
    auto relatorio = std::make_unique<RelatorioTeste>();
    nfe->SetDANFE(relatorio.get());
    EXPECT_EQ(relatorio->FisNFe(), nfe.get());
    // Moving the report from its own side must also clear the component it leaves, otherwise two
    // components would point to one report.
    relatorio->SetFisNFe(&outra);
    EXPECT_EQ(nfe->DANFE(), nullptr);
    EXPECT_EQ(outra.DANFE(), relatorio.get());
    QObject qualquer;
    // A plain QObject is refused before the link is touched, so the report is still tied to outra
    // afterwards.
    EXPECT_EQ(Erro([&] { relatorio->SetFisNFe(&qualquer); }),
              QStringLiteral("FisDANFE.NFE deve ser do tipo TFisNFe"));
    EXPECT_EQ(relatorio->FisNFe(), &outra);
    // The same move from the component's side: the former owner must let go here as well.
    nfe->SetDANFE(relatorio.get());
    EXPECT_EQ(outra.DANFE(), nullptr);
    // The component does not keep a dangling pointer when its report dies first; the end of the
    // test checks the opposite order.
    relatorio.reset();
    EXPECT_EQ(nfe->DANFE(), nullptr);
    RelatorioTeste segundo;
    segundo.SetFisNFe(nfe.get());
    EXPECT_EQ(nfe->DANFE(), &segundo);
    nfe.reset();
    EXPECT_EQ(segundo.FisNFe(), nullptr);
}

TEST(ComponenteNFe, NomesDosArquivosDeSchema) {
    TFisNFe nfe;
    nfe.Configuracoes().Arquivos().SetPathSchemas(QStringLiteral(VELK_SCHEMAS_DIR));
    // Read back from the setting instead of using the macro, since the file names are appended to
    // it directly and it must end in a separator.
    const QString pasta = nfe.Configuracoes().Arquivos().PathSchemas();
    EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeStatusServico, 4.00),
              pasta + QStringLiteral("consStatServ_v4.00.xsd"));
    EXPECT_EQ(nfe.GerarNomeArqSchema(LayNfeAutorizacao, 4.00),
              pasta + QStringLiteral("nfe_v4.00.xsd"));
    // The QR code address has no schema, and neither has an event with version 0: both give an
    // empty name instead of an error.
    EXPECT_EQ(nfe.GerarNomeArqSchema(LayNFeURLQRCode, 4.00), QString());
    EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 1.00),
              pasta + QStringLiteral("e110111_v1.00.xsd"));
    EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 0), QString());
    // The document model changes the file name of this event, so it must be set before the name is
    // asked for.
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schEnvEPEC, 1.00),
              pasta + QStringLiteral("e110140NFCe_v1.00.xsd"));
    EXPECT_EQ(nfe.GetNomeModeloDFe(), QStringLiteral("NFCe"));
}
