// The CliSiTef kind on the fake client library, loaded by name.
#include "MundoTEF.h"
#include "UFisTEFErro.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

using namespace velk;
using namespace velk::teste;

namespace {

// A file that cannot be opened reads as empty. A test that looks for the absence of a text must
// therefore first show that there is content.
QByteArray Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sale of 1.234,50 open at the fake printer and a CRT approved by the script.
void PreparaVenda(MundoTEF& m) {
    // The script has to be on disk before Inicializar, which already consumes its `configura`
    // line.
    m.Roteiro(RoteiroCRTAprovado());
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("1234,50");
    // Zero-based choice, so the second entry of the script's menu.
    m.Dono->ItemMenu = 1;
    // The answer typed when the script asks for the security code.
    m.Dono->Campos = {QStringLiteral("737")};
    // Without automatic closing CRT stops with the payment pending, and a test can look at that
    // state before it prints the receipts.
    m.TEF->SetAutoFinalizarCupom(false);
    // Inicializar looks at the printer's state to decide about transactions left behind, so the
    // sale state 'V' returns only after it.
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    m.Dono->Estado = QLatin1Char('V');
}

// Environment variable through which the crash test tells its child process which folder to use.
const QString FilhoPasta = QStringLiteral("VELK_TEF_FILHO");
} // namespace

TEST(TEFCliSiTefAPI, CarregaPeloNomeComOuSemEntradasOpcionais) {
    MundoTEF m;
    m.Roteiro({});
    TFisTEFCliSiTefAPI api;
    // The folder may come with no final separator, a slash or a backslash; the library name must
    // be the same in the three cases.
    for (const QString& pasta :
         {PastaFalsa("sem_lesimnao"), PastaFalsa("sem_lesimnao") + QLatin1Char('/'),
          PastaFalsa("sem_lesimnao") + QLatin1Char('\\')}) {
        api.PathDLL = pasta;
        EXPECT_EQ(api.NomeBiblioteca(),
                  PastaFalsa("sem_lesimnao") + QStringLiteral("/libCliSiTef32I.so"));
    }
    api.SetInicializada(true);
    EXPECT_TRUE(api.Inicializada());
    // An optional entry missing from the library does not prevent loading: the call answers -1 and
    // nothing is recorded.
    EXPECT_EQ(api.LeSimNaoPinPad(QStringLiteral("Confirma?")), -1);
    // Document type 4 gives an empty text without reaching the library. That is why the record
    // below holds two calls, those of types 1 and 2.
    EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(4, QStringLiteral("k"), QStringLiteral("i")), QString());
    QString v1, v2;
    EXPECT_EQ(api.ObtemVersao(v1, v2), 0);
    EXPECT_EQ(v1, QStringLiteral("1.00"));
    EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(1, QStringLiteral("k"), QStringLiteral("i")),
              QStringLiteral("12345678901"));
    EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(2, QStringLiteral("k"), QStringLiteral("i")),
              QStringLiteral("12345678000199"));
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("LeSimNaoPinPad")).isEmpty());
    EXPECT_EQ(m.RegistroDe(QStringLiteral("ObtemDadoPinPadDiretoEx")).size(), 2);

    // Unloaded first, so that the next activation loads again from the new folder.
    api.SetInicializada(false);
    api.PathDLL = PastaFalsa("sem_versao");
    // ObtemVersao is a required entry: without it loading fails, the message names both the entry
    // and the library, and the object stays uninitialised.
    EXPECT_EQ(Erro<EFisTEFCliSiTef>([&] { api.SetInicializada(true); }),
              QStringLiteral("Erro ao carregar método: ObtemVersao da biblioteca: ") +
                  PastaFalsa("sem_versao") + QStringLiteral("/libCliSiTef32I.so"));
    EXPECT_FALSE(api.Inicializada());
    api.PathDLL = m.Pasta();
    EXPECT_EQ(
        Erro<EFisTEFCliSiTef>([&] { api.LeSimNaoPinPad(QStringLiteral("x")); }),
        QStringLiteral("Erro ao carregar método: ConfiguraIntSiTefInterativoEx da biblioteca: ") +
            m.Pasta() + QStringLiteral("/libCliSiTef32I.so"));
    api.PathDLL.clear();
    // With no folder given, the library is looked for in the program's folder.
    EXPECT_EQ(api.NomeBiblioteca(), QDir(qEnvironmentVariable("VELK_PROGRAM_DIR"))
                                        .filePath(QStringLiteral("libCliSiTef32I.so")));
}

TEST(TEFCliSiTefAPI, TextosDosResultados) {
    // The same number means different things at initialisation and in a transaction, hence two
    // translators. In a transaction a positive status such as 5 is a refusal by the authoriser and
    // carries its number in the text, while 0 gives no text. At initialisation 4 gives no text
    // either.
    const struct {
        bool inicializacao;
        int sts;
        const char* texto;
    } casos[] = {
        {false, -7, "Erros detectados internamente pela rotina (-7)"},
        {false, 5, "Negada pelo autorizador (5)"},
        {false, -2, "Operação cancelada pelo operador"},
        {false, 0, ""},
        {true, 4, ""},
        {true, 1, "Endereço IP inválido ou não resolvido"},
        {true, 13, "Caminho da Biblioteca é inválido"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.inicializacao ? TFisTEFCliSiTefAPI::TraduzirErroInicializacao(c.sts)
                                  : TFisTEFCliSiTefAPI::TraduzirErroTransacao(c.sts),
                  QString::fromUtf8(c.texto))
            << c.sts;
}

TEST(TEFCliSiTef, ConfiguracaoRecusadaDeixaOTipoSemInicializar) {
    MundoTEF m;
    // Makes the fake library refuse its configuration with status 1, which the initialisation
    // translator turns into the text expected below.
    m.Roteiro({QStringLiteral("configura=1")});
    TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
    cli.EnderecoIP = QStringLiteral("127.0.0.1");
    cli.CodigoLoja = QStringLiteral("00000000");
    cli.NumeroTerminal = QStringLiteral("SE000001");
    cli.PortaPinPad = 3;
    cli.CNPJEstabelecimento = QStringLiteral("11222333000181");
    cli.CNPJSoftwareHouse = QStringLiteral("99888777000166");
    // With this handler gone the error is still the library's, so its absence does not stop
    // Inicializar earlier.
    m.TEF->OnComandaECFSubtotaliza = nullptr;
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef); }),
              QStringLiteral("Endereço IP inválido ou não resolvido"));
    EXPECT_FALSE(cli.Inicializado());
    // The refused call is recorded with its arguments. The extra parameters go in bracketed groups
    // joined by semicolons, one for the pinpad port and one for the two company numbers.
    EXPECT_EQ(m.RegistroDe(QStringLiteral("ConfiguraIntSiTefInterativoEx")),
              QStringList{QStringLiteral(
                  "ConfiguraIntSiTefInterativoEx|127.0.0.1|00000000|SE000001|0|"
                  "[PortaPinPad=3];[ParmsClient=1=11222333000181;2=99888777000166]")});
    m.TEF->OnAguardaResp = nullptr;
    cli.OnExibeMenu = nullptr;
    // Both handlers are missing now, and the message names OnExibeMenu.
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { cli.Inicializar(); }),
              QStringLiteral("Evento \"OnExibeMenu\" não programado"));
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { cli.AtivarGP(); }),
              QStringLiteral("CliSiTef não pode ser ativado localmente"));
}

TEST(TEFCliSiTef, PagamentoParceladoAprovadoImpressoEConfirmado) {
    MundoTEF m;
    PreparaVenda(m);
    ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
    // Function 0, amount and fiscal document; the cut after these four parts leaves out the date
    // and time, which change from run to run.
    EXPECT_EQ(m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                  .value(0)
                  .section(QLatin1Char('|'), 0, 3),
              QStringLiteral("IniciaFuncaoSiTefInterativo|0|1.234,50|4321"));
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .endsWith(QStringLiteral("||[10]")));
    const QStringList continua = m.RegistroDe(QStringLiteral("ContinuaFuncaoSiTefInterativo"));
    // One call for each `passo` of the script.
    ASSERT_EQ(continua.size(), 15);
    // Each call carries the answer to the step that the previous call returned. The menu came back
    // from the third call, so the fourth (index 3) sends 2, the code in front of the chosen item
    // and not its position. The next one sends 1, which stands for No to the question.
    EXPECT_EQ(continua[3], QStringLiteral("ContinuaFuncaoSiTefInterativo|0|2"));
    EXPECT_EQ(continua[4], QStringLiteral("ContinuaFuncaoSiTefInterativo|0|1"));
    // The text of the command 4 step is kept and becomes the title of the menu that follows it.
    EXPECT_EQ(m.Dono->Menus, QStringList{QStringLiteral(
                                 "Forma de pagamento: 1:A vista;2:Parcelado pela administradora")});
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmYesNo),
              QStringList{QStringLiteral("Deseja outra forma?")});

    TFisTEFDResp& r = m.TEF->Resp();
    EXPECT_TRUE(r.Credito);
    // Field 100 came as 020300: the first pair, 02, marks credit, and the second, 03, instalments
    // granted by the administrator.
    EXPECT_EQ(r.ParceladoPor, TFisTEFRespParceladoPor::parcADM);
    EXPECT_EQ(r.TipoOperacao, TFisTEFRespTipoOperacao::opParcelado);
    // The total is stored in cents under 899-103.
    EXPECT_EQ(r.LeInformacao(899, 103).AsString(), QStringLiteral("123450"));
    EXPECT_EQ(r.NSU, QStringLiteral("123456"));
    EXPECT_EQ(r.ImagemComprovante2aVia.value(0), QStringLiteral("VIA ESTABELECIMENTO"));
    EXPECT_EQ(m.TEF->RespostasPendentes().TotalPago(), V("1234,50"));
    // Between approval and printing the transaction is pending: its backup is on disk and nothing
    // has been sent to finish it. If the program stopped here, the next initialisation would find
    // that file.
    EXPECT_EQ(m.ArquivosBackup(), QStringList{QStringLiteral("TEF_CliSiTef_001.tef")});
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty());

    // Prints first and confirms afterwards: the checks below follow the payment from the coupon to
    // the linked receipt, the confirmation and the removal of the backup.
    m.TEF->ImprimirTransacoesPendentes();
    EXPECT_EQ(m.Dono->Estado, QLatin1Char('L'));
    // The payment is registered and the coupon closed before the linked receipt opens, since that
    // receipt refers to the document 4321. Both copies go into the same linked receipt, with the
    // line feed between them.
    EXPECT_EQ(
        m.Dono->Comandos,
        QStringList({QStringLiteral("Subtotaliza 0,00"), QStringLiteral("opeImprimePagamentos"),
                     QStringLiteral("Pagamento 03 1.234,50"), QStringLiteral("opeFechaCupom"),
                     QStringLiteral("AbreVinculado 4321 03 1.234,50"),
                     QStringLiteral("opePulaLinhas"), QStringLiteral("opeFechaVinculado")}));
    EXPECT_EQ(m.Dono->Vias, QStringList({QStringLiteral("trVinculado 1: VIA CLIENTE"),
                                         QStringLiteral("trVinculado 2: VIA ESTABELECIMENTO")}));
    const QStringList finaliza = m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
    ASSERT_EQ(finaliza.size(), 1);
    // The first argument is the decision: 1 confirms, 0 undoes.
    EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo|1|4321|")))
        << finaliza[0].toStdString();
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_EQ(m.Dono->Confirmados, QStringList{QStringLiteral("123456")});

    // Finishing the same document again must not reach the library: the count stays at one.
    m.TEF->TEFCliSiTef().FinalizarTransacao(true, QStringLiteral("4321"));
    EXPECT_EQ(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).size(), 1);
}

TEST(TEFCliSiTef, TratamentoCieloNasRestricoes) {
    MundoTEF m;
    // Set before PreparaVenda, because the name is sent with the configuration during Inicializar.
    m.TEF->Identificacao.SetSoftwareHouse(QStringLiteral("Velk"));
    PreparaVenda(m);
    ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .endsWith(QStringLiteral("||[10]{TipoTratamento=4}")));
    // The name takes exactly eight characters: "Velk" is filled with four blanks before the 10.
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("ConfiguraIntSiTefInterativoEx"))
                    .value(0)
                    .endsWith(QStringLiteral("|[VersaoAutomacaoCielo=Velk    10]")));
}

TEST(TEFCliSiTef, DadosDoCartaoNaoChegamAoLogNemAoBackup) {
    RelogioAndando relogio;
    const QString saida = PastaSaidaTeste(QStringLiteral("tef"));
    // The output folder remains after the test. Old files are removed because QFile::copy refuses
    // an existing target and an old log would mix with the new one.
    for (const QString& n : QDir(saida).entryList(QDir::Files))
        QFile::remove(saida + QLatin1Char('/') + n);
    MundoTEF m;
    TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
    cli.ArqLOG = saida + QStringLiteral("/CliSiTef.log");
    // The detailed log is the demanding case: card data must be missing from it too.
    cli.LogDebug = true;
    cli.Respostas << QStringLiteral("515=10032026");
    PreparaVenda(m);
    // The script copies the response while the dialogue runs (field 133): that
    // copy must hold no card data either.
    QStringList roteiro = RoteiroCRTAprovado();
    ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
    // Masking does not lose what later steps need: the first six and the last four digits are
    // still available.
    EXPECT_EQ(m.TEF->Resp().BIN, QStringLiteral("411111"));
    EXPECT_EQ(m.TEF->Resp().NFCeSAT.UltimosQuatroDigitos, QStringLiteral("1111"));
    const QString backup = m.ArquivoBackup(1);
    // Copied out because the world's own folder disappears with `m`.
    ASSERT_TRUE(QFile::copy(backup, saida + QStringLiteral("/TEF_CliSiTef_001.tef")));
    const QByteArray log = Conteudo(cli.ArqLOG);
    const QByteArray tef = Conteudo(backup);
    // Needed for the checks of absence below, which an empty log would pass.
    ASSERT_FALSE(log.isEmpty());
    // The card number of field 2021 is stored with its middle digits replaced by asterisks.
    EXPECT_TRUE(tef.contains("2021-000 = 411111******1111"));
    EXPECT_TRUE(log.contains("411111******1111"));
    // The full card number and the 1228 of field 1002 come from the script, and 737 is the
    // security code typed by the operator. None of the three may appear in either file.
    for (const QByteArray& segredo :
         {QByteArray("4111111111111111"), QByteArray("1228"), QByteArray("737")}) {
        EXPECT_FALSE(tef.contains(segredo)) << segredo.constData();
        // Only the text of each log line: its time stamp is no card data.
        for (const QByteArray& linha : log.split('\n'))
            EXPECT_FALSE(linha.mid(24).contains(segredo)) << linha.constData();
    }
    // For the typed code the log keeps the length alone: "737" becomes 3 characters.
    EXPECT_TRUE(log.contains("Buffer = (3 caracteres)"));
}

// Run only as the child of the crash test: approves a card payment and waits
// to be killed with the backup of the pending transaction on disk.
TEST(TEFCliSiTef, DISABLED_FilhoCRTInterrompido) {
    const QString pasta = qEnvironmentVariable(FilhoPasta.toLatin1().constData());
    // Fails at once when somebody runs the disabled tests without the parent, since an empty
    // folder name would make the world use a temporary one.
    ASSERT_FALSE(pasta.isEmpty());
    MundoTEF m(pasta);
    PreparaVenda(m);
    ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
    // Created after CRT has returned, so once the parent sees this file the backup is already
    // complete.
    QFile marca(pasta + QStringLiteral("/aprovada"));
    ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
    marca.close();
    // About ten minutes at most, so the child ends by itself if the parent never kills it.
    for (int i = 0; i < 600; ++i)
        QThread::sleep(1);
}

TEST(TEFCliSiTef, TransacaoInterrompidaEDesfeitaOuConfirmadaNaInicializacao) {
    // The printer's state decides at the next start: 'O' sends flag 0 and undoes the payment, 'L'
    // sends flag 1 and confirms it.
    const struct {
        char estado;
        const char* confirma;
        bool cancelou;
    } casos[] = {{'O', "0", true}, {'L', "1", false}};
    for (const auto& c : casos) {
        QTemporaryDir dir;
        const QString pasta = dir.path();
        {
            MundoTEF preparo(pasta);
            preparo.Roteiro(RoteiroCRTAprovado());
        }
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(FilhoPasta, pasta);
        filho.setProcessEnvironment(env);
        // Starts this same executable with the disabled test selected. A separate process is
        // needed because SIGKILL runs no destructor, so what is left on disk is what a real
        // interruption would leave.
        filho.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=TEFCliSiTef.DISABLED_FilhoCRTInterrompido")});
        ASSERT_TRUE(filho.waitForStarted(60000));
        // Bounded only so that a broken child cannot hang the suite.
        for (int i = 0; i < 1200 && !QFile::exists(pasta + QStringLiteral("/aprovada")) &&
                        filho.state() == QProcess::Running;
             ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(pasta + QStringLiteral("/aprovada")))
            << filho.readAll().constData();
        ::kill(static_cast<pid_t>(filho.processId()), SIGKILL);
        ASSERT_TRUE(filho.waitForFinished(60000));
        // Shows that the child was killed while waiting and did not finish by itself.
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

        // The child wrote to this record as well; without it, the calls found below belong to the
        // new world alone.
        QFile::remove(pasta + QStringLiteral("/registro.txt"));
        // A second world on the same folder takes the place of the restarted program: the
        // constructor leaves the existing backup where it is.
        MundoTEF m(pasta);
        ASSERT_TRUE(QFile::exists(m.ArquivoBackup(1)));
        m.Roteiro({QStringLiteral("configura=0")});
        m.Dono->Estado = QLatin1Char(c.estado);
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        const QStringList finaliza = m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
        // A single backup must lead to a single call, with the document number recovered from the
        // file.
        ASSERT_EQ(finaliza.size(), 1) << c.estado;
        EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo|%1|4321|")
                                               .arg(QLatin1String(c.confirma))))
            << finaliza[0].toStdString();
        EXPECT_FALSE(QFile::exists(m.ArquivoBackup(1)));
        // The owner is told about cancelled transactions when the payment was undone, and not when
        // it was confirmed.
        EXPECT_EQ(m.Dono->Comandos.contains(QStringLiteral("DepoisCancelarTransacoes")),
                  c.cancelou);
        const QStringList avisos = m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK);
        if (c.cancelou) {
            EXPECT_EQ(avisos, QStringList{QStringLiteral("Transação T.E.F. não efetuada.")});
            EXPECT_EQ(m.Dono->Cancelados, QStringList{QStringLiteral("123456")});
        } else {
            EXPECT_EQ(avisos, QStringList{QStringLiteral(
                                  "Transação T.E.F. realizada com sucesso.\r\nPara reimpressão, "
                                  "favor solicitar o último cupom.\r\nNSU: 123456\r\n\r\nNo "
                                  "caso da Cielo, utilize apenas os 6 últimos dígitos")});
            EXPECT_EQ(m.Dono->Confirmados, QStringList{QStringLiteral("123456")});
        }
        EXPECT_TRUE(m.TEF->TEFCliSiTef().Inicializado());
    }
}

TEST(TEFCliSiTef, BackupsNumeradosEDesfeitosNaOrdem) {
    MundoTEF m;
    m.Roteiro({QStringLiteral("configura=0")});
    // The world creates its own folder but not the one for backups, and here files are written
    // there before the component runs.
    QDir().mkpath(m.Backup());
    // Three pending payments left behind; the second had been confirmed.
    for (int n = 1; n <= 3; ++n) {
        TFisTEFDRespCliSiTef r;
        r.Conteudo().GravaInformacao(899, 100, QStringLiteral("CRT"));
        // Documents 1001, 1002 and 1003 tell the three files apart in the record; the 1000 written
        // next is 10,00 in cents.
        r.Conteudo().GravaInformacao(899, 102, QStringLiteral("100%1").arg(n));
        r.Conteudo().GravaInformacao(899, 103, QStringLiteral("1000"));
        r.Conteudo().GravaInformacao(134, 0, QStringLiteral("NSU%1").arg(n));
        if (n == 2)
            r.SetCNFEnviado(true);
        r.Conteudo().GravarArquivo(m.ArquivoBackup(n), true);
    }
    // With the state 'O' the leftovers are undone, as in the crash test.
    m.Dono->Estado = QLatin1Char('O');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    QStringList documentos;
    for (const QString& l : m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
        documentos << l.section(QLatin1Char('|'), 1, 2);
    // The unconfirmed ones go first, from the newest to the oldest, 1003 and then 1001. The one
    // already marked as confirmed, 1002, comes last, also with flag 0.
    EXPECT_EQ(documentos, QStringList({QStringLiteral("0|1003"), QStringLiteral("0|1001"),
                                       QStringLiteral("0|1002")}));
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());

    // The first free number is taken.
    for (int n : {1, 3}) {
        QFile f(m.ArquivoBackup(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // 001 and 003 exist, so the gap at 002 is filled and the numbering does not go on to 004.
    EXPECT_EQ(m.TEF->TEFCliSiTef().CopiarResposta(), m.ArquivoBackup(2));
}

TEST(TEFCliSiTef, AdministrativoImprimeRelatorioEConfirmaSalvoReimpressao) {
    // A reprint creates no new transaction, so nothing is to be confirmed; an ordinary
    // administrative operation is confirmed once.
    const struct {
        bool reimpressao;
        int confirmacoes;
    } casos[] = {{false, 1}, {true, 0}};
    for (const auto& c : casos) {
        MundoTEF m;
        QStringList roteiro{QStringLiteral("configura=0"),
                            QStringLiteral("inicia=10000"),
                            QStringLiteral("passo=10000|0|121|0|0|COMPROVANTE ADM\\nLINHA 2"),
                            QStringLiteral("passo=10000|0|122|0|0|COMPROVANTE ADM VIA 2"),
                            QStringLiteral("passo=10000|0|133|0|0|555"),
                            QStringLiteral("passo=0|0|0|0|0|")};
        if (c.reimpressao)
            roteiro.insert(2, QStringLiteral("passo=10000|0|56|0|0|1"));
        m.Roteiro(roteiro);
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        ASSERT_TRUE(m.TEF->ADM(TFisTEFDTipo::gpCliSiTef));
        // There is no sale here, so the receipt goes out as a management report, opened and closed
        // once for the two copies.
        EXPECT_EQ(m.Dono->Comandos,
                  QStringList({QStringLiteral("opeAbreGerencial"), QStringLiteral("opePulaLinhas"),
                               QStringLiteral("opeFechaGerencial")}));
        EXPECT_EQ(m.Dono->Vias,
                  QStringList({QStringLiteral("trGerencial 1: COMPROVANTE ADM"),
                               QStringLiteral("trGerencial 2: COMPROVANTE ADM VIA 2")}));
        // The operator is asked to detach the paper once.
        EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmDestaqueVia),
                  QStringList{QStringLiteral("Destaque a 2ª Via")});
        EXPECT_EQ(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).size(),
                  c.confirmacoes);
        // The backup goes away in both cases, also for the reprint that sends no confirmation.
        EXPECT_TRUE(m.ArquivosBackup().isEmpty());
        EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    }
}

TEST(TEFCliSiTef, DialogoDeMensagensPerguntasCamposEMenuSemEscolha) {
    MundoTEF m;
    // A message, a key wait and a question without text, an amount to type, a menu, and then
    // status -2, which ends the dialogue as cancelled.
    m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
               QStringLiteral("passo=10000|1|0|0|0|MENSAGEM@SEGUNDA LINHA"),
               QStringLiteral("passo=10000|22|0|0|0|"), QStringLiteral("passo=10000|20|0|0|0|"),
               QStringLiteral("passo=10000|34|0|1|9|Valor do saque"),
               QStringLiteral("passo=10000|21|0|0|0|1:Um;2:Dois"),
               QStringLiteral("passo=-2|0|0|0|0|")});
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("20,00");
    // 6 is the Yes of the message box, which the dialogue sends as 0; No is sent as 1.
    m.Dono->RespostasSimNao = {6};
    m.Dono->Campos = {QStringLiteral("12,5")};
    m.TEF->TEFCliSiTef().ExibirErroRetorno = true;
    EXPECT_FALSE(m.TEF->CRT(V("20,00"), QStringLiteral("03")));
    QStringList respostas;
    for (const QString& l : m.RegistroDe(QStringLiteral("ContinuaFuncaoSiTefInterativo")))
        respostas << l.section(QLatin1Char('|'), 1);
    // Answers in step order: nothing for the start, for the message and for the key wait, 0 for
    // Yes, and 12,50 for the typed "12,5", completed to two decimals. No menu item was chosen, so
    // the last call sends -1 to give up.
    EXPECT_EQ(respostas, QStringList({"0|", "0|", "0|", "0|0", "0|12,50", "-1|"}));
    // The @ of the script becomes a line break, and the steps without text get default ones,
    // "PRESSIONE <ENTER>" and "CONFIRMA ?". Both displays are cleared before the error text, which
    // is shown because ExibirErroRetorno is on.
    EXPECT_EQ(m.Dono->Mensagens,
              QStringList({QStringLiteral("opmExibirMsgOperador: MENSAGEM\r\nSEGUNDA LINHA"),
                           QStringLiteral("opmOK: PRESSIONE <ENTER>"),
                           QStringLiteral("opmYesNo: CONFIRMA ?"),
                           QStringLiteral("opmRemoverMsgOperador: "),
                           QStringLiteral("opmRemoverMsgCliente: "),
                           QStringLiteral("opmOK: Operação cancelada pelo operador")}));
    EXPECT_EQ(m.TEF->TEFCliSiTef().UltimoSTS(), -2);
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    // A failed dialogue must also end the wait and release the keyboard, or the application would
    // remain blocked.
    EXPECT_FALSE(m.TEF->AguardandoResposta());
    EXPECT_FALSE(m.TEF->TecladoBloqueado());
}

TEST(TEFCliSiTef, ChequeComRespostasPreDefinidas) {
    MundoTEF m;
    // Fields 517 and 502 are answered from the arguments of CHQ, with no question to the operator.
    // Status -40 then ends the operation without approval.
    m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
               QStringLiteral("passo=10000|30|517|1|40|Dados do cheque"),
               QStringLiteral("passo=10000|30|502|1|14|CPF"),
               QStringLiteral("passo=-40|0|0|0|0|")});
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    EXPECT_FALSE(m.TEF->CHQ(V("100,00"), QStringLiteral("05"), QString(), QString(),
                            QLatin1Char('F'), QStringLiteral("123.456.789-09"), QDate(2026, 3, 20),
                            QStringLiteral("1"), QStringLiteral("123"), QString(),
                            QStringLiteral("4567"), QString(), QStringLiteral("000123"), QString(),
                            QStringLiteral("001")));
    // The cheque line has fixed widths, 3 + 3 + 4 + 1 + 10 + 1 + 6 + 1 = 29 digits, after the "0:"
    // prefix. Shorter arguments are filled with zeros on the left: "1" becomes 001, "123" becomes
    // 0123 and "4567" becomes 0000004567. Each empty check digit counts as 0.
    const QString cmc7 =
        QStringLiteral("0:") + "001" + "001" + "0123" + "0" + "0000004567" + "0" + "000123" + "0";
    EXPECT_EQ(cmc7.size(), 2 + 29);
    QStringList respostas;
    for (const QString& l : m.RegistroDe(QStringLiteral("ContinuaFuncaoSiTefInterativo")))
        respostas << l.section(QLatin1Char('|'), 1);
    // The CPF is sent as digits only, without the dots and the dash it was given with.
    EXPECT_EQ(respostas, QStringList({QStringLiteral("0|"), QStringLiteral("0|") + cmc7,
                                      QStringLiteral("0|12345678909")}));
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .endsWith(QStringLiteral("|[15;25]")));
}

TEST(TEFRespCliSiTef, CamposDecodificados) {
    // The first pair of digits gives the kind of card: 01 debit, 02 credit, and with 03 neither
    // flag is set. For credit the second pair tells who grants the instalments, 02 the shop and 03
    // the administrator. A second pair that is no number, as in 01XX, still counts as a single
    // payment.
    const struct {
        const char* modalidade;
        bool debito, credito;
        TFisTEFRespParceladoPor parcelado;
        TFisTEFRespTipoOperacao operacao;
    } casos[] = {
        {"0203", false, true, TFisTEFRespParceladoPor::parcADM,
         TFisTEFRespTipoOperacao::opParcelado},
        {"0202", false, true, TFisTEFRespParceladoPor::parcLoja,
         TFisTEFRespTipoOperacao::opParcelado},
        {"0100", true, false, TFisTEFRespParceladoPor::parcNenhum,
         TFisTEFRespTipoOperacao::opAvista},
        {"01XX", true, false, TFisTEFRespParceladoPor::parcNenhum,
         TFisTEFRespTipoOperacao::opAvista},
        {"0301", false, false, TFisTEFRespParceladoPor::parcNenhum,
         TFisTEFRespTipoOperacao::opPreDatado},
    };
    for (const auto& c : casos) {
        TFisTEFDRespCliSiTef r;
        r.GravaInformacao(100, QByteArray(c.modalidade));
        r.ConteudoToProperty();
        EXPECT_EQ(r.Debito, c.debito) << c.modalidade;
        EXPECT_EQ(r.Credito, c.credito) << c.modalidade;
        EXPECT_EQ(r.ParceladoPor, c.parcelado) << c.modalidade;
        EXPECT_EQ(r.TipoOperacao, c.operacao) << c.modalidade;
    }
    // Receipt lines keep their line breaks and accents through the escapes;
    // list fields take the next free sequence.
    TFisTEFDRespCliSiTef r;
    // The literal is split because the D after \xc9 is also a hex digit and would join the escape.
    r.GravaInformacao(122, QByteArray("VIA\nCR\xc9"
                                      "DITO"));
    r.GravaInformacao(600, QByteArray("01"));
    r.GravaInformacao(600, QByteArray("02"));
    r.GravaInformacao(505, QByteArray("3"));
    r.Conteudo().GravaInformacao(899, 103, QStringLiteral("10000"));
    // The content holds one line per key, so the line break and the accented byte are stored as
    // the visible escapes \x0A and \xC9. Decoding turns them back into two receipt lines.
    EXPECT_EQ(r.Conteudo().LeInformacao(122, 0).AsString(), QStringLiteral("VIA\\x0ACR\\xC9DITO"));
    // The first 600 took sequence 1 and the second sequence 2, so neither overwrites the other;
    // field 122 stays at sequence 0.
    EXPECT_EQ(r.Conteudo().LeInformacao(600, 2).AsString(), QStringLiteral("02"));
    r.ConteudoToProperty();
    EXPECT_EQ(r.ImagemComprovante2aVia,
              QStringList({QStringLiteral("VIA"), QStringLiteral("CRÉDITO")}));
    EXPECT_TRUE(r.Confirmar);
    EXPECT_EQ(r.QtdLinhasComprovante, 2);
    ASSERT_EQ(r.Parcelas.Count(), 3);
    // 100,00 in 3 instalments gives 33,33 each, and the missing cent goes to the last one, so the
    // sum remains 100,00.
    EXPECT_EQ(r.Parcelas.Objects(0).Valor, V("33,33"));
    EXPECT_EQ(r.Parcelas.Objects(1).Valor, V("33,33"));
    EXPECT_EQ(r.Parcelas.Objects(2).Valor, V("33,34"));
}

TEST(TEFD, BloqueioComeTecladoDaAplicacao) {
    MundoTEF m;
    QLineEdit campo;
    campo.show();
    // sendEvent passes through the application's event filters and needs neither focus nor a real
    // keyboard. The same key is sent with the lock on and off, so the second call shows that the
    // field does accept it.
    const auto tecla = [&] {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&campo, &k);
    };
    m.TEF->BloquearMouseTeclado(true);
    tecla();
    EXPECT_TRUE(campo.text().isEmpty());
    EXPECT_TRUE(m.TEF->TecladoBloqueado());
    m.TEF->BloquearMouseTeclado(false);
    tecla();
    EXPECT_EQ(campo.text(), QStringLiteral("a"));
    // A driver without TFisTEFD as its owner, here null, is refused in the constructor.
    EXPECT_EQ(Erro<EFisTEFDErro>(
                  [&] { TFisTEFDClassTXT t(nullptr, QStringLiteral("X"), TFisTEFDTipo::gpPayGo); }),
              QStringLiteral("TFisTEFDClass deve ser criado por TFisTEFD"));
}

TEST(TEFCliSiTef, BackupQueNaoSeDesfazFicaParaAProximaInicializacao) {
    MundoTEF m;
    // The network refuses every cancellation; the operator keeps asking again.
    m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=-5"),
               QStringLiteral("inicia=-5"), QStringLiteral("inicia=-5"),
               QStringLiteral("inicia=-5")});
    QDir().mkpath(m.Backup());
    TFisTEFDRespCliSiTef r;
    r.Conteudo().GravaInformacao(899, 100, QStringLiteral("CHQ"));
    r.Conteudo().GravaInformacao(899, 102, QStringLiteral("777"));
    r.Conteudo().GravaInformacao(899, 103, QStringLiteral("5000"));
    r.Conteudo().GravaInformacao(134, 0, QStringLiteral("NSU7"));
    // The payment counts as already confirmed, so undoing it takes a cancellation dialogue with
    // the network and not just a finish call with flag 0.
    r.SetCNFEnviado(true);
    r.Conteudo().GravarArquivo(m.ArquivoBackup(1), true);
    m.Dono->Estado = QLatin1Char('O');
    // More Yes answers than will be used, so the attempts do not stop for lack of one.
    m.Dono->RespostasSimNao = {6, 6, 6, 6, 6};
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    // A transaction that cannot be undone does not prevent the kind from being initialised.
    EXPECT_TRUE(m.TEF->TEFCliSiTef().Inicializado());
    const QStringList inicios = m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"));
    // Three attempts and no more, although the script holds a fourth refusal and the operator
    // would still say Yes. Without that limit the initialisation could go on for as long as the
    // network refuses.
    ASSERT_EQ(inicios.size(), 3);
    // Cancellation is function 200, and the 5000 cents of the backup go out as 50,00.
    EXPECT_TRUE(inicios[0].startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|200|50,00|")));
    // The file has to survive, because it is the only trace from which the next initialisation can
    // try again.
    EXPECT_TRUE(QFile::exists(m.ArquivoBackup(1)));
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty());
    // The log is written in UTF-8, so accented letters are compared as byte pairs: \xc3\xb3 is
    // "ó".
    EXPECT_TRUE(Conteudo(m.TEF->TEFCliSiTef().ArqLOG)
                    .contains("fica para a pr\xc3\xb3xima inicializa\xc3\xa7\xc3\xa3o"));
}

TEST(TEFCliSiTef, PagamentoRegistradoNaHoraEFechadoAoQuitar) {
    const struct {
        int falhasVinculado;
        const char* tipo;
    } casos[] = {{0, "trVinculado"}, {1, "trGerencial"}};
    for (const auto& c : casos) {
        MundoTEF m;
        PreparaVenda(m);
        // Overrides what PreparaVenda set. With both options on, CRT alone registers the payment,
        // closes the coupon once the balance is covered, prints and confirms.
        m.TEF->SetAutoFinalizarCupom(true);
        m.TEF->SetAutoEfetuarPagamento(true);
        m.Dono->FalhasAbreVinculado = c.falhasVinculado;
        m.Dono->RespostasSimNao = {7, 6}; // the dialogue's question, then "try again"
        ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
        // A linked receipt that fails to open is printed again in a management report.
        const QString vinculado = QStringLiteral("AbreVinculado 4321 03 1.234,50");
        // The payment comes first here because it is registered at the moment of approval. When it
        // waits for ImprimirTransacoesPendentes, the subtotal comes before it.
        QStringList esperados{
            QStringLiteral("Pagamento 03 1.234,50"), QStringLiteral("Subtotaliza 0,00"),
            QStringLiteral("opeImprimePagamentos"), QStringLiteral("opeFechaCupom"), vinculado};
        // The failed opening stays in the list and the management report opens right after it,
        // with no closing of the linked receipt that never opened.
        if (c.falhasVinculado)
            esperados << QStringLiteral("opeAbreGerencial");
        esperados << QStringLiteral("opePulaLinhas")
                  << (c.falhasVinculado ? QStringLiteral("opeFechaGerencial")
                                        : QStringLiteral("opeFechaVinculado"));
        EXPECT_EQ(m.Dono->Comandos, esperados);
        EXPECT_EQ(m.Dono->Vias.value(0), QLatin1String(c.tipo) + QStringLiteral(" 1: VIA CLIENTE"));
        // The second attempt at printing must not lead to a second confirmation.
        EXPECT_EQ(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).size(), 1);
        EXPECT_TRUE(m.ArquivosBackup().isEmpty());
        EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    }
}

TEST(TEFCliSiTef, PreAutorizacaoDocumentoNoPinPadETextosEmUTF8) {
    MundoTEF m;
    // The escapes stand for the UTF-8 bytes of "Ç" and "Ã". With UsaUTF8 on each pair must become
    // one letter, whereas read as Latin-1 it would give two.
    m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
               QStringLiteral("passo=10000|1|0|0|0|AUTORIZA\\xC3\\x87\\xC3\\x83O"),
               QStringLiteral("passo=0|0|0|0|0|")});
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
    cli.UsaUTF8 = true;
    EXPECT_TRUE(m.TEF->PRE(V("50,00")));
    // Pre-authorisation is function 115, with the amount and document in the same places as in a
    // payment.
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|115|50,00|4321|")));
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmExibirMsgOperador),
              QStringList{QStringLiteral("AUTORIZAÇÃO")});
    // The entity letter selects the prompt on the pinpad. F and J ask for the two company and
    // personal documents, of 14 digits for J and 11 for F, and X asks for a mobile number.
    const struct {
        const char* entidade;
        const char* documento;
        const char* prompt;
    } casos[] = {{"F", "12345678901", "011111DIGITE O CPF"},
                 {"J", "12345678000199", "020808CNPJ Entre os 8"},
                 {"X", "12345678901", "011111NUMERO CELULAR"}};
    cli.PinPadChaveAcesso = QStringLiteral("chave");
    cli.PinPadIdentificador = QStringLiteral("id");
    for (const auto& c : casos) {
        // Filled beforehand, so that an answer that is not written would be noticed.
        QString resposta = QStringLiteral("anterior");
        EXPECT_TRUE(m.TEF->CDP(QLatin1String(c.entidade), resposta));
        EXPECT_EQ(resposta, QLatin1String(c.documento));
        // The record grows from case to case, hence the last call.
        EXPECT_TRUE(m.RegistroDe(QStringLiteral("ObtemDadoPinPadDiretoEx"))
                        .last()
                        .startsWith(QStringLiteral("ObtemDadoPinPadDiretoEx|chave|id|") +
                                    QLatin1String(c.prompt)));
    }
    m.TEF->ExibirMensagemPinPad(QStringLiteral("VELK"));
    EXPECT_EQ(m.RegistroDe(QStringLiteral("EscreveMensagemPermanentePinPad")),
              QStringList{QStringLiteral("EscreveMensagemPermanentePinPad|VELK")});
}

TEST(TEFCliSiTef, ConfirmarAntesDosComprovantesComImpressaoBoaOuPerdida) {
    // The order of confirmation decides what a lost receipt means. Confirmed afterwards, a
    // printing failure still allows the payment to be undone: flag 0 and the coupon cancelled.
    // Confirmed before, the flag 1 has already gone out, so the payment stands and the coupon
    // remains.
    const struct {
        bool antes, falha;
        int confirmacoesNaPrimeiraVia; // -1: no via printed
        QStringList finaliza;          // confirm flags sent, in order
        bool cancelaCupom;
    } casos[] = {
        {false, false, 0, {"1"}, false},
        {true, false, 1, {"1"}, false},
        {false, true, -1, {"0"}, true},
        {true, true, -1, {"1"}, false},
    };
    for (const auto& c : casos) {
        MundoTEF m;
        PreparaVenda(m);
        m.TEF->ConfirmarAntesDosComprovantes = c.antes;
        // Set before CRT, since the choice is stored in the pending response at that moment and
        // checked there.
        m.TEF->ImprimirViaClienteReduzida = true;
        ASSERT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
        ASSERT_EQ(m.TEF->RespostasPendentes().Count(), 1);
        EXPECT_TRUE(m.TEF->RespostasPendentes().Objects(0).ViaClienteReduzida);
        int naPrimeiraVia = -1;
        // The original handler is kept before it is replaced, because the wrapper still has to
        // pass each copy on to the fake owner.
        auto imprime = m.TEF->OnComandaECFImprimeVia;
        m.TEF->OnComandaECFImprimeVia = [&](TFisTEFDTipoRelatorio t, int via,
                                            const QStringList& imagem, int& ret) {
            // Notes how many finish calls exist when the first copy is printed: 0 means printing
            // came before the confirmation, 1 after it. Later copies leave the number alone.
            if (naPrimeiraVia < 0)
                naPrimeiraVia =
                    m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).size();
            imprime(t, via, imagem, ret);
        };
        // The linked receipt does not open and the operator gives up.
        m.Dono->FalhasAbreVinculado = c.falha ? 1 : 0;
        // Filled after CRT, so that the answer No goes to the question about printing and not to
        // the one in the card dialogue.
        m.Dono->RespostasSimNao = {7};
        m.TEF->ImprimirTransacoesPendentes();
        EXPECT_EQ(naPrimeiraVia, c.confirmacoesNaPrimeiraVia) << c.antes << c.falha;
        QStringList flags;
        for (const QString& l : m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
            flags << l.section(QLatin1Char('|'), 1, 1);
        EXPECT_EQ(flags, c.finaliza) << c.antes << c.falha;
        EXPECT_EQ(m.Dono->Comandos.contains(QStringLiteral("opeCancelaCupom")), c.cancelaCupom)
            << c.antes << c.falha;
        EXPECT_EQ(m.Dono->Vias.size(), c.falha ? 0 : 2);
        // However the transaction ends, confirmed or undone, its backup must be gone, or the next
        // start would treat it again.
        EXPECT_TRUE(m.ArquivosBackup().isEmpty()) << c.antes << c.falha;
        EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    }
}

TEST(TEFRespCliSiTef, CorrespondenteBancarioERecargaDeCelular) {
    TFisTEFDRespCliSiTef r;
    // Two bills in a row, then the totals and the mobile top-up. A repeated field takes the next
    // sequence, so the order matters: the second 601, with 50,00, belongs to the second bill, the
    // same one as the second 611, NSUCB2.
    const std::pair<int, QByteArray> campos[] = {
        {607, "1"},        {600, "10032026"},
        {601, "150,00"},   {602, "140,00"},
        {603, "12,00"},    {604, "2,00"},
        {605, "11032026"}, {611, "NSUCB1"},
        {612, "3"},        {623, "CANC1"},
        {624, "DOC1"},     {607, "2"},
        {600, "15042026"}, {601, "50,00"},
        {602, "50,00"},    {603, "0"},
        {604, "0"},        {605, "15042026"},
        {611, "NSUCB2"},   {612, "1"},
        {623, " "},        {624, "DOC2"},
        {609, "200,00"},   {610, "35,50"},
        {589, "021"},      {590, "OPERADORA S\xc3O"},
        {591, "20,00"},    {592, "11987654321"},
    };
    for (const auto& [id, valor] : campos)
        r.GravaInformacao(id, valor);
    r.ConteudoToProperty();
    TFisTEFDRespCliSiTef copia;
    // The copy goes through the same table as the original, so a value lost in Assign shows up in
    // a row marked as the copy.
    copia.Assign(r);
    using Le = std::function<QString(const TFisTEFDResp&)>;
    // Picks a bill by its zero-based position: cb(0) is what the rows call number 1.
    const auto cb = [](int i) {
        return [i](const TFisTEFDResp& x) { return x.CorrespBancarios.Objects(i); };
    };
    const auto data = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    const auto valor = [](Currency v) { return v.ParaTextoBr(2); };
    const struct {
        const char* nome;
        Le le;
        const char* esperado;
    } casos[] = {
        {"titulos",
         [](const TFisTEFDResp& x) { return QString::number(x.CorrespBancarios.Count()); }, "2"},
        {"vencimento 1", [&](const TFisTEFDResp& x) { return data(cb(0)(x).DataVencimento); },
         "10/03/2026"},
        {"pago 1", [&](const TFisTEFDResp& x) { return valor(cb(0)(x).ValorPago); }, "150,00"},
        {"original 1", [&](const TFisTEFDResp& x) { return valor(cb(0)(x).ValorOriginal); },
         "140,00"},
        {"acréscimo 1", [&](const TFisTEFDResp& x) { return valor(cb(0)(x).Acrescimo); }, "12,00"},
        {"desconto 1", [&](const TFisTEFDResp& x) { return valor(cb(0)(x).Desconto); }, "2,00"},
        {"pagamento 1", [&](const TFisTEFDResp& x) { return data(cb(0)(x).DataPagamento); },
         "11/03/2026"},
        {"NSU 1", [&](const TFisTEFDResp& x) { return cb(0)(x).NSUTransacaoCB; }, "NSUCB1"},
        {"tipo 1", [&](const TFisTEFDResp& x) { return QString::number(cb(0)(x).TipoDocumento); },
         "3"},
        {"cancelamento 1", [&](const TFisTEFDResp& x) { return cb(0)(x).NSUCancelamento; },
         "CANC1"},
        {"documento 1", [&](const TFisTEFDResp& x) { return cb(0)(x).Documento; }, "DOC1"},
        {"vencimento 2", [&](const TFisTEFDResp& x) { return data(cb(1)(x).DataVencimento); },
         "15/04/2026"},
        {"pago 2", [&](const TFisTEFDResp& x) { return valor(cb(1)(x).ValorPago); }, "50,00"},
        {"NSU 2", [&](const TFisTEFDResp& x) { return cb(1)(x).NSUTransacaoCB; }, "NSUCB2"},
        {"tipo 2", [&](const TFisTEFDResp& x) { return QString::number(cb(1)(x).TipoDocumento); },
         "1"},
        {"documento 2", [&](const TFisTEFDResp& x) { return cb(1)(x).Documento; }, "DOC2"},
        {"total", [&](const TFisTEFDResp& x) { return valor(x.CorrespBancarios.TotalTitulos); },
         "200,00"},
        {"não pago",
         [&](const TFisTEFDResp& x) { return valor(x.CorrespBancarios.TotalTitulosNaoPago); },
         "35,50"},
        {"operadora", [](const TFisTEFDResp& x) { return x.CodigoOperadoraCelular; }, "021"},
        {"nome da operadora", [](const TFisTEFDResp& x) { return x.NomeOperadoraCelular; },
         "OPERADORA SÃO"},
        {"recarga", [&](const TFisTEFDResp& x) { return valor(x.ValorRecargaCelular); }, "20,00"},
        {"número", [](const TFisTEFDResp& x) { return x.NumeroRecargaCelular; }, "11987654321"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.le(r), QString::fromUtf8(c.esperado)) << c.nome;
        EXPECT_EQ(c.le(copia), QString::fromUtf8(c.esperado)) << "cópia: " << c.nome;
    }
}

TEST(TEFCliSiTef, RepassesDiretosABiblioteca) {
    RelogioAndando relogio;
    MundoTEF m;
    TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
    // A positive result brings the received text without its trailing blanks; a negative one must
    // bring none, even though the script supplies "LIXO".
    const struct {
        const char* roteiro;
        int resultado;
        bool confirmar;
        const char* recebido;
    } casos[] = {{"direto=6|RESP01   ", 6, true, "RESP01"}, {"direto=-5|LIXO", -5, false, ""}};
    for (const auto& c : casos) {
        m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("pendentes=2"),
                   QStringLiteral("codigo=0|3"), QLatin1String(c.roteiro)});
        // Removed in each round, so that the single call expected below belongs to the current
        // case.
        QFile::remove(m.Pasta() + QStringLiteral("/registro.txt"));
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        // Both outputs start with values that are not expected afterwards, which shows that they
        // are written on failure too.
        QString rx = QStringLiteral("anterior");
        int16_t codigo = -1;
        EXPECT_EQ(cli.EnviaRecebeSiTefDireto(1, 240, 0, QStringLiteral("DADOSTX"), rx, codigo, 30,
                                             QStringLiteral("4321"), c.confirmar,
                                             QStringLiteral("OPER")),
                  c.resultado);
        EXPECT_EQ(rx, QLatin1String(c.recebido));
        EXPECT_EQ(codigo, 0);
        const QStringList direto = m.RegistroDe(QStringLiteral("EnviaRecebeSiTefDireto"));
        ASSERT_EQ(direto.size(), 1);
        // Rede, function, offset, data, data length + 1, receive size, wait, document,
        // date, time, operator, confirmation flag.
        const QStringList args = direto[0].split(QLatin1Char('|'));
        // The function name and its twelve arguments.
        ASSERT_EQ(args.size(), 13);
        EXPECT_EQ(args.mid(1, 8),
                  QStringList({"1", "240", "0", "DADOSTX", "8", "20001", "30", "4321"}));
        // Date and time come from the moving clock, which starts at 10/03/2026 09:15. Seconds
        // advance with each reading, so only hour and minute are compared.
        EXPECT_EQ(args[9], QStringLiteral("20260310"));
        EXPECT_EQ(args[10].left(4), QStringLiteral("0915"));
        EXPECT_EQ(args[11], QStringLiteral("OPER"));
        EXPECT_EQ(args[12], c.confirmar ? QStringLiteral("1") : QStringLiteral("0"));
        // Ends the round uninitialised, so that the next Inicializar runs with the new script.
        m.TEF->DesInicializar(TFisTEFDTipo::gpCliSiTef);
    }
    // The script of the last round is still on disk, and its `pendentes` and `codigo` lines supply
    // the answers below.
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    EXPECT_EQ(cli.ObtemQuantidadeTransacoesPendentes(QDate(2026, 3, 9), QStringLiteral("4321")), 2);
    EXPECT_EQ(m.RegistroDe(QStringLiteral("ObtemQuantidadeTransacoesPendentes")),
              QStringList{QStringLiteral("ObtemQuantidadeTransacoesPendentes|20260309|4321")});
    int16_t tipo = 0;
    const QString barras = QStringLiteral("23790504004200000000000000000000000000000000");
    EXPECT_EQ(cli.ValidaCampoCodigoEmBarras(barras, tipo), 0);
    // `codigo=0|3` in the script: 0 is the result and 3 the type returned through the argument.
    EXPECT_EQ(tipo, 3);
    EXPECT_EQ(m.RegistroDe(QStringLiteral("ValidaCampoCodigoEmBarras")),
              QStringList{QStringLiteral("ValidaCampoCodigoEmBarras|") + barras});
    QFile log(cli.ArqLOG);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(texto.contains(QStringLiteral("EnviaRecebeSiTefDireto -> Rede:1")));
    // The direct exchange is logged with its parameters but without the data sent, while the bar
    // code is logged in full.
    EXPECT_FALSE(texto.contains(QStringLiteral("DADOSTX")));
    EXPECT_TRUE(texto.contains(QStringLiteral("ValidaCampoCodigoEmBarras -> Dados:") + barras));
    // The pinpad's keep-alive answers first when the library has it.
    EXPECT_TRUE(cli.VerificaPresencaPinPad());
    EXPECT_EQ(m.RegistroDe(QStringLiteral("KeepAlivePinPad")).size(), 1);
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("VerificaPresencaPinPad")).isEmpty());
}

TEST(TEFCliSiTef, DialogoDeMensagensQRCodeECampoDigitado) {
    RelogioAndando relogio;
    MundoTEF m;
    // Each display command once: 2 for the customer, 3 for both displays, 50 and 51 to show and
    // clear the QR code, 11 and 12 to clear one display, 13 to clear both. The last field, 29,
    // marks a typed card number.
    m.Roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
               QStringLiteral("passo=10000|2|5005|0|0|INSIRA@CARTAO"),
               QStringLiteral("passo=10000|50|0|0|0|dados-do-qr"),
               QStringLiteral("passo=10000|51|0|0|0|"),
               QStringLiteral("passo=10000|3|0|0|0|AMBAS/nLINHAS"),
               QStringLiteral("passo=10000|11|0|0|0|"), QStringLiteral("passo=10000|12|0|0|0|"),
               QStringLiteral("passo=10000|13|0|0|0|"),
               QStringLiteral("passo=10000|0|29|0|0|qualquer"),
               QStringLiteral("passo=0|0|0|0|0|")});
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    QList<QDateTime> clientes;
    auto exibe = m.TEF->OnExibeMsg;
    // Wraps the owner's handler to note the clock time of each customer message before passing it
    // on.
    m.TEF->OnExibeMsg = [&](TFisTEFDOperacaoMensagem op, const QString& msg, int& r) {
        if (op == TFisTEFDOperacaoMensagem::opmExibirMsgCliente)
            clientes << Agora();
        exibe(op, msg, r);
    };
    EXPECT_TRUE(m.TEF->ADM(TFisTEFDTipo::gpCliSiTef));
    // The text breaks at "@" and also at "/n". Command 3 gives two messages, operator first, and
    // command 13 likewise gives two removals, after the single ones of 11 and 12.
    EXPECT_EQ(m.Dono->Mensagens,
              QStringList({QStringLiteral("opmExibirMsgCliente: INSIRA\r\nCARTAO"),
                           QStringLiteral("opmExibirMsgCliente: QRCODE=dados-do-qr"),
                           QStringLiteral("opmExibirMsgCliente: QRCODE="),
                           QStringLiteral("opmExibirMsgOperador: AMBAS\r\nLINHAS"),
                           QStringLiteral("opmExibirMsgCliente: AMBAS\r\nLINHAS"),
                           QStringLiteral("opmRemoverMsgOperador: "),
                           QStringLiteral("opmRemoverMsgCliente: "),
                           QStringLiteral("opmRemoverMsgOperador: "),
                           QStringLiteral("opmRemoverMsgCliente: ")}));
    // The message marked 5005 stays its minimum time before the next one.
    ASSERT_GE(clientes.size(), 2);
    // Measured on the moving clock, where five seconds are about fifty readings and not real
    // waiting.
    EXPECT_GE(clientes[0].secsTo(clientes[1]), 5);
    EXPECT_TRUE(m.TEF->Resp().Digitado);
    // Field 29 matters by its presence: the script sends "qualquer", and "True" is what gets
    // stored.
    EXPECT_EQ(m.TEF->Resp().LeInformacao(29, 0).AsString(), QStringLiteral("True"));
}

TEST(TEFCliSiTef, DialogoInterrompidoPeloOperador) {
    // After the operator interrupts, the following Continua calls carry -1. The wallet and command
    // 52 cases also send a finish call with flag 0 for document 4321. In the command 23 case the
    // library still sends a message, gets -1 again and ends with -15, with no finish call.
    const struct {
        const char* nome;
        QStringList passos;
        QStringList continua; // the Continua of each call
        QStringList finaliza;
    } casos[] = {
        {"carteira digital",
         {"passo=10000|0|107|0|0|CARTEIRA", "passo=10000|3|0|0|0|AGUARDE", "passo=-2|0|0|0|0|"},
         {"0", "0", "-1"},
         {"0|4321"}},
        {"espera 52", {"passo=10000|52|0|0|0|", "passo=-2|0|0|0|0|"}, {"0", "-1"}, {"0|4321"}},
        {"espera 23",
         {"passo=10000|23|0|0|0|", "passo=10000|1|0|0|0|SAINDO", "passo=-15|0|0|0|0|"},
         {"0", "-1", "-1"},
         {}},
    };
    for (const auto& c : casos) {
        MundoTEF m;
        m.Roteiro(QStringList{QStringLiteral("configura=0"), QStringLiteral("inicia=10000")} +
                  c.passos);
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        QStringList esperas;
        // Interrupts at the first opportunity and counts how often it was asked.
        m.TEF->OnAguardaResp = [&](const QString& arquivo, int, bool& interromper) {
            esperas << arquivo;
            interromper = true;
        };
        EXPECT_FALSE(m.TEF->ADM(TFisTEFDTipo::gpCliSiTef)) << c.nome;
        QStringList continua, finaliza;
        for (const QString& l : m.RegistroDe(QStringLiteral("ContinuaFuncaoSiTefInterativo")))
            continua << l.section(QLatin1Char('|'), 1, 1);
        for (const QString& l : m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
            finaliza << l.section(QLatin1Char('|'), 1, 2);
        EXPECT_EQ(continua, c.continua) << c.nome;
        EXPECT_EQ(finaliza, c.finaliza) << c.nome;
        // Once interrupted, the operator must not be asked again, even when the dialogue goes on
        // for another step.
        EXPECT_EQ(esperas.size(), 1) << c.nome;
        // The notice that the transaction was not completed goes together with the finish call:
        // present in the first two cases, absent in the third.
        EXPECT_EQ(
            m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK)
                .contains(QStringLiteral("Transação T.E.F. não efetuada.\r\nFavor reter o Cupom")),
            !c.finaliza.isEmpty())
            << c.nome;
        EXPECT_FALSE(m.TEF->AguardandoResposta());
        EXPECT_FALSE(m.TEF->TecladoBloqueado());
    }
}

TEST(TEFRespCliSiTef, ValorTotalComSaqueValorOriginalEDesconto) {
    // The base is 100,00 from 899-103. In the first row the withdrawal of field 130 is added and
    // the discount of field 4029 taken off: 100,00 + 20,00 - 5,00 = 115,00. Field 146 alone
    // replaces the total with 50,00 and leaves "0" in 899-103. Together with a withdrawal it
    // changes nothing: 100,00 + 20,00 = 120,00.
    const struct {
        std::vector<std::pair<int, QByteArray>> campos;
        const char* total;
        const char* chave103; // 899-103 after decoding
    } casos[] = {
        {{{130, "20,00"}, {4029, "5,00"}}, "115,00", "10000"},
        {{{146, "50,00"}}, "50,00", "0"},
        {{{130, "20,00"}, {146, "50,00"}}, "120,00", "10000"},
    };
    for (const auto& c : casos) {
        TFisTEFDRespCliSiTef r;
        // Written before decoding, which both uses this key and may change it.
        r.Conteudo().GravaInformacao(899, 103, QStringLiteral("10000"));
        for (const auto& [id, valor] : c.campos)
            r.GravaInformacao(id, valor);
        r.ConteudoToProperty();
        EXPECT_EQ(r.ValorTotal, V(c.total)) << c.total;
        EXPECT_EQ(r.Conteudo().LeInformacao(899, 103).AsString(), QLatin1String(c.chave103))
            << c.total;
    }
}

TEST(TEFCliSiTef, DataEHoraDaConfirmacao) {
    RelogioAndando relogio; // 10/03/2026 09:15
    // A fiscal date, when set, wins over the transaction's. Otherwise field 105 is read as day,
    // month and time, with the year of the clock: 0803101500 is 08/03/2026 10:15:00. That is two
    // days back and is used; 06/03, four days back, gives way to the current time, and so does an
    // empty field.
    const struct {
        QDateTime fiscal;
        const char* transacao; // field 105
        const char* data;
        const char* hora;
    } casos[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(12, 0)), "0803101500", "20260301", "120000"},
        {{}, "0803101500", "20260308", "101500"},
        {{}, "0603101500", "20260310", "0915"},
        {{}, "", "20260310", "0915"},
    };
    for (const auto& c : casos) {
        MundoTEF m;
        m.Roteiro({QStringLiteral("configura=0")});
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
        cli.DataHoraFiscal = c.fiscal;
        // Resp() is declared with the base type, and the write by field number with raw bytes
        // belongs to the CliSiTef response.
        TFisTEFDRespCliSiTef& r = static_cast<TFisTEFDRespCliSiTef&>(cli.Resp());
        r.GravaInformacao(105, QByteArray(c.transacao));
        r.ConteudoToProperty();
        cli.FinalizarTransacao(true, QStringLiteral("77"));
        const QStringList l = m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
        ASSERT_EQ(l.size(), 1) << c.transacao;
        EXPECT_EQ(l[0].section(QLatin1Char('|'), 3, 3), QLatin1String(c.data)) << c.transacao;
        // Compared by its beginning, because the seconds of the moving clock depend on how often
        // it was read.
        EXPECT_TRUE(l[0].section(QLatin1Char('|'), 4, 4).startsWith(QLatin1String(c.hora)))
            << l[0].toStdString();
        // The fiscal date serves one transaction: if it stayed set, the next confirmation would go
        // out with an old date.
        EXPECT_FALSE(cli.DataHoraFiscal.isValid());
    }
}

TEST(TEFCliSiTef, PagamentoQueAImpressoraNaoRegistraEDesfeito) {
    MundoTEF m;
    PreparaVenda(m);
    // Makes CRT register the payment by itself, so that the printer's failure falls inside the
    // call.
    m.TEF->SetAutoEfetuarPagamento(true);
    int tentativas = 0;
    // Replaces the owner's handler with one that answers 0, payment not registered, and counts the
    // attempts.
    m.TEF->OnComandaECFPagamento = [&](const QString&, Currency, int& ret) {
        ++tentativas;
        ret = 0;
    };
    // No to the dialogue's question, then No to printing again.
    m.Dono->RespostasSimNao = {7, 7};
    // The card was approved, but CRT still returns false because the sale did not receive the
    // payment.
    EXPECT_FALSE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
    // The operator's No ends the attempts after the first.
    EXPECT_EQ(tentativas, 1);
    QStringList flags;
    for (const QString& l : m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
        flags << l.section(QLatin1Char('|'), 1, 1);
    // The approved card transaction is undone with flag 0, so the customer is not charged for a
    // payment that the coupon does not hold.
    EXPECT_EQ(flags, QStringList{QStringLiteral("0")});
    EXPECT_TRUE(m.Dono->Comandos.contains(QStringLiteral("opeCancelaCupom")));
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
}

TEST(TEFCliSiTef, ParametrosDaConfiguracao) {
    // The port property wins over the one in the additional list and takes its place there: 1
    // becomes 3, still before Modo. Port 0 adds nothing. For the Cielo entry the name is cut to
    // eight characters, "Software", before the 10, but an entry already given in the list is kept.
    // With nothing to send the text is empty, without brackets.
    const struct {
        QStringList adicionais;
        int porta;
        bool cnpjs, cielo;
        const char* parametros;
    } casos[] = {
        {{"PortaPinPad=1", "Modo=2"}, 3, false, false, "[PortaPinPad=3;Modo=2]"},
        {{}, 0, true, false, "[ParmsClient=1=11222333000181;2=99888777000166]"},
        {{"Modo=2"}, 0, true, false, "[Modo=2];[ParmsClient=1=11222333000181;2=99888777000166]"},
        {{}, 0, false, true, "[VersaoAutomacaoCielo=Software10]"},
        {{"VersaoAutomacaoCielo=Outra"}, 0, false, true, "[VersaoAutomacaoCielo=Outra]"},
        {{}, 0, false, false, ""},
    };
    for (const auto& c : casos) {
        MundoTEF m;
        m.Roteiro({QStringLiteral("configura=0")});
        TFisTEFDCliSiTef& cli = m.TEF->TEFCliSiTef();
        cli.ParametrosAdicionais = c.adicionais;
        cli.PortaPinPad = c.porta;
        if (c.cnpjs) {
            cli.CNPJEstabelecimento = QStringLiteral("11222333000181");
            cli.CNPJSoftwareHouse = QStringLiteral("99888777000166");
        }
        if (c.cielo)
            m.TEF->Identificacao.SetSoftwareHouse(QStringLiteral("SoftwareHouse Velk"));
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        // Takes what follows the name and the first four arguments, that is, the whole text of
        // extra parameters.
        EXPECT_EQ(m.RegistroDe(QStringLiteral("ConfiguraIntSiTefInterativoEx"))
                      .value(0)
                      .section(QLatin1Char('|'), 5),
                  QLatin1String(c.parametros));
    }
}
