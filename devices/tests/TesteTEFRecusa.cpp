// Card response files beyond what their fields can mean: refused whole with
// the field named, quickly, and a refused backup copy found at start-up put
// aside so that the start goes on.
#include "MundoTEF.h"
#include "UFisTEFErro.h"
#include "VelkTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// A file that cannot be opened gives the same empty bytes as an empty file, so a check that some
// text is absent also passes when the file does not exist.
QByteArray Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fatal assertions need a function returning void, hence no result here. A failure marks the test
// as failed but returns only from this helper; the calling test runs on.
void Grava(const QString& arquivo, const QByteArray& dados) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(dados), dados.size());
}

enum class Leitor { TrocaDeArquivos, CliSiTef };

// Both readers come back through their common base, so one table or loop can drive either of them
// through LeOuRecusa.
std::unique_ptr<TFisTEFDResp> Resposta(Leitor leitor) {
    if (leitor == Leitor::CliSiTef)
        return std::make_unique<TFisTEFDRespCliSiTef>();
    return std::make_unique<TFisTEFDRespTXT>();
}

// The refusal a reading of `arquivo` ends in, or "lido".
QString LeOuRecusa(TFisTEFDResp& r, const QString& arquivo) {
    // Only the refusal exception is turned into text. Another exception type passes through and
    // fails the test, so a result other than "lido" is the message of a real refusal.
    try {
        r.LeArquivo(arquivo);
    } catch (const EFisTEFArquivoRecusado& e) {
        return e.Mensagem();
    }
    return QStringLiteral("lido");
}

// These pieces sit between the field name and the offending text, as in "Campo 028-000" +
// Limite999 + "1000". The tests compare the full message, so wording, spaces and accents must
// match the readers' text exactly.
const QString Limite999 = QStringLiteral(" fora do limite (0 a 999): ");
const QString Limite99 = QStringLiteral(" fora do limite (0 a 99): ");
const QString LimiteValor = QStringLiteral(" fora do limite (valor até 9.999.999.999,99): ");

} // namespace

// The text counts cents and its separators are dropped: "1.234,56" becomes 123456 cents, that is
// 1234,56, and "+5" becomes 0,05. Twelve nines are the largest amount accepted, with either sign;
// one cent more gives zero and raises the flag. Text that is no number also gives zero but leaves
// the flag down, so the flag is what tells the two zeros apart.
TEST(TEFRecusa, ValoresEmCentavosDentroEForaDoLimite) {
    const struct {
        const char* texto;
        Currency valor;
        bool fora;
    } casos[] = {
        {"1.234,56", V("1234,56"), false},
        {"999999999999", V("9999999999,99"), false},
        {"-999999999999", V("-9999999999,99"), false},
        {"1000000000000", V("0"), true},
        {"99999999999999999", V("0"), true},
        {"-99999999999999999", V("0"), true},
        {"123456789012345678901234567890", V("0"), true},
        {"+5", V("0,05"), false},
        {"abc", V("0"), false},
        {"12a", V("0"), false},
        {"", V("0"), false},
    };
    for (const auto& c : casos) {
        // Starts as the opposite of the expected answer, so a conversion that leaves the flag
        // unwritten fails in both directions.
        bool fora = !c.fora;
        EXPECT_EQ(ValorDeCentavosTEF(QString::fromLatin1(c.texto), &fora), c.valor) << c.texto;
        EXPECT_EQ(fora, c.fora) << c.texto;
    }
}

TEST(TEFRecusa, ContagensEValoresAbsurdosRecusadosComOCampo) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("resp.001"));
    // Holds 1000 copies of L followed by the four characters of a written-out line break, not a
    // real one. A text with 1000 breaks splits into 1001 lines, the last one empty, which is the
    // count named in the refusal of 121-000.
    QString mil;
    for (int i = 0; i < 1000; ++i)
        mil += QStringLiteral("L\\x0A");
    // Counts are tried at the limit, just over it, below zero and beyond what an integer holds. A
    // count that is no number, such as "três", is read and not refused. The message quotes the
    // offending text as it came, but cut after 30 characters: the 40-digit amount appears as its
    // first 30 digits and "...".
    const struct {
        Leitor leitor;
        QStringList linhas;
        QString recusa; // empty: read
    } casos[] = {
        {Leitor::TrocaDeArquivos,
         {"028-000 = 2147483647", "029-001 = \"L\""},
         "Campo 028-000" + Limite999 + "2147483647"},
        {Leitor::TrocaDeArquivos, {"028-000 = 1000"}, "Campo 028-000" + Limite999 + "1000"},
        {Leitor::TrocaDeArquivos, {"028-000 = -1"}, "Campo 028-000" + Limite999 + "-1"},
        {Leitor::TrocaDeArquivos,
         {"028-000 = 99999999999999999999"},
         "Campo 028-000" + Limite999 + "99999999999999999999"},
        {Leitor::TrocaDeArquivos, {"028-000 = 999", "029-001 = \"L\""}, {}},
        {Leitor::TrocaDeArquivos, {"028-000 = três"}, {}},
        {Leitor::TrocaDeArquivos,
         {"018-000 = 2147483647", "019-001 = 10042026"},
         "Campo 018-000" + Limite99 + "2147483647"},
        {Leitor::TrocaDeArquivos,
         {"018-000 = 100", "019-001 = 10042026"},
         "Campo 018-000" + Limite99 + "100"},
        {Leitor::TrocaDeArquivos, {"018-000 = 99", "019-001 = 10042026"}, {}},
        {Leitor::TrocaDeArquivos,
         {"003-000 = 99999999999999999"},
         "Campo 003-000" + LimiteValor + "99999999999999999"},
        {Leitor::TrocaDeArquivos,
         {"003-000 = 1234567890123456789012345678901234567890"},
         "Campo 003-000" + LimiteValor + "123456789012345678901234567890..."},
        {Leitor::TrocaDeArquivos, {"003-000 = 999999999999"}, {}},
        {Leitor::TrocaDeArquivos,
         {"018-000 = 2", "019-001 = 10042026", "020-002 = 99999999999999999"},
         "Campo 020-002" + LimiteValor + "99999999999999999"},
        {Leitor::TrocaDeArquivos,
         {"899-103 = 1000000000000"},
         "Campo 899-103" + LimiteValor + "1000000000000"},
        {Leitor::CliSiTef, {"505-000 = 2147483647"}, "Campo 505-000" + Limite99 + "2147483647"},
        {Leitor::CliSiTef, {"511-000 = 100"}, "Campo 511-000" + Limite99 + "100"},
        {Leitor::CliSiTef, {"505-000 = 99", "146-000 = 9900"}, {}},
        {Leitor::CliSiTef,
         {"130-000 = 99999999999999999"},
         "Campo 130-000" + LimiteValor + "99999999999999999"},
        {Leitor::CliSiTef,
         {"505-000 = 2", "525-002 = 99999999999999999"},
         "Campo 525-002" + LimiteValor + "99999999999999999"},
        {Leitor::CliSiTef,
         {"607-000 = 1", "601-001 = 99999999999999999"},
         "Campo 601-001" + LimiteValor + "99999999999999999"},
        {Leitor::CliSiTef,
         {"121-000 = " + mil},
         QStringLiteral("Campo 121-000 fora do limite (0 a 999 linhas): 1001")},
    };
    for (const auto& c : casos) {
        // The lines go through a real file because the refusal must carry the file name. Each case
        // overwrites the same file and gets a new reader, so nothing is carried over from the case
        // before.
        TFisTEFArquivo arquivo;
        arquivo.SetConteudo(c.linhas);
        arquivo.GravarArquivo(nome);
        auto r = Resposta(c.leitor);
        QElapsedTimer tempo;
        tempo.start();
        const QString resultado = LeOuRecusa(*r, nome);
        // Before, the same files read for over 30 s; a refusal takes milliseconds.
        EXPECT_LT(tempo.elapsed(), 10000) << c.linhas.join(u'|').toStdString();
        if (c.recusa.isEmpty()) {
            EXPECT_EQ(resultado, QStringLiteral("lido")) << c.linhas.join(u'|').toStdString();
            continue;
        }
        // LeArquivo puts the file name in front of the field's message. A refusal raised during a
        // live dialogue has no such prefix, as the last test shows.
        EXPECT_EQ(resultado, "Arquivo: " + nome + " recusado. " + c.recusa)
            << c.linhas.join(u'|').toStdString();
        // This also holds when the bad field comes late: with 018-000 = 2 and a bad 020-002, the
        // first instalment was acceptable, yet no instalment may remain. A caller that catches the
        // refusal must not find half a response.
        EXPECT_EQ(r->Conteudo().Count(), 0) << "a refused response is left empty";
        EXPECT_EQ(r->QtdLinhasComprovante, 0);
        EXPECT_EQ(r->Parcelas.Count(), 0);
    }
}

TEST(TEFRecusa, LimitesLidosNaBorda) {
    // Fills the fields from lines in memory, without a file. The declared counts set the sizes:
    // one 019 line still gives 99 instalments, and two receipt lines give an image of 999, with
    // 029-999 in the last place.
    TFisTEFDRespTXT txt;
    txt.Conteudo().SetConteudo({"018-000 = 99", "019-001 = 10042026", "028-000 = 999",
                                "029-001 = \"A\"", "029-999 = \"Z\"", "003-000 = 999999999999"});
    txt.ConteudoToProperty();
    EXPECT_EQ(txt.Parcelas.Count(), 99);
    EXPECT_EQ(txt.ImagemComprovante1aVia.size(), 999);
    EXPECT_EQ(txt.ImagemComprovante1aVia.last(), QStringLiteral("Z"));
    EXPECT_EQ(txt.ValorTotal, V("9999999999,99"));
    // The second copy ends with the last key a three-digit sequence can write.
    TFisTEFDRespTXT segunda;
    QStringList linhas{"028-000 = 1"};
    for (int i = 1; i <= 999; ++i)
        linhas << QStringLiteral("029-%1 = \"L%2\"").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    segunda.Conteudo().SetConteudo(linhas);
    segunda.ConteudoToProperty();
    EXPECT_EQ(segunda.ImagemComprovante1aVia, QStringList{QStringLiteral("L1")});
    EXPECT_EQ(segunda.ImagemComprovante2aVia.size(), 998);
    EXPECT_EQ(segunda.ImagemComprovante2aVia.last(), QStringLiteral("L999"));
}

TEST(TEFRecusa, ArquivoAcimaDe1MBRecusadoAntesDaLeitura) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("resp.001"));
    const QByteArray linha("029-001 = \"LINHA DE COMPROVANTE\"\r\n");
    QByteArray dados;
    // Adds whole lines while one more still fits, then pads with spaces. The gap is shorter than a
    // line, so the padding length cannot be negative and the file ends at exactly the limit.
    while (dados.size() + linha.size() <= TamanhoMaximoArquivoTEF)
        dados += linha;
    dados += QByteArray(TamanhoMaximoArquivoTEF - dados.size(), ' ');
    ASSERT_EQ(dados.size(), TamanhoMaximoArquivoTEF);
    Grava(nome, dados);
    TFisTEFDRespTXT r;
    EXPECT_EQ(LeOuRecusa(r, nome), QStringLiteral("lido")) << "1 MB is still a file";
    // One byte over: 1048576 + 1 gives the 1048577 quoted in the message. The rest of the content
    // is what was just read without complaint, so size alone decides.
    Grava(nome, dados + "\n");
    for (Leitor leitor : {Leitor::TrocaDeArquivos, Leitor::CliSiTef}) {
        auto resp = Resposta(leitor);
        EXPECT_EQ(LeOuRecusa(*resp, nome),
                  "Arquivo: " + nome +
                      " recusado. Tamanho acima do limite de 1 MB (1048577 bytes)");
    }
    // The plain file class refuses by itself with the same message, so the limit does not depend
    // on going through a response reader.
    TFisTEFArquivo arquivo;
    EXPECT_EQ(Erro<EFisTEFArquivoRecusado>([&] { arquivo.LeArquivo(nome); }),
              "Arquivo: " + nome + " recusado. Tamanho acima do limite de 1 MB (1048577 bytes)");
    EXPECT_EQ(arquivo.Count(), 0);
}

TEST(TEFRecusa, ChaveAchadaNaOrdemDasLinhas) {
    TFisTEFArquivo a;
    // Keys match whole and with case. With "029-001" on two lines the earlier one wins, giving
    // index 2 and not 4; "029-0010" is a different key, and "029" finds nothing although three
    // lines begin with it.
    a.SetConteudo({"abc = 1", "ABC = 2", "029-001 = x", "029-0010 = y", "029-001 = z", "0 = 0"});
    const struct {
        const char* chave;
        const char* linha; // nullptr: absent
    } casos[] = {{"ABC", "ABC = 2"},
                 {"abc", "abc = 1"},
                 {"Abc", nullptr},
                 {"029-001", "029-001 = x"},
                 {"029-0010", "029-0010 = y"},
                 {"029", nullptr},
                 {"0", "0 = 0"}};
    for (const auto& c : casos) {
        const int i = a.AchaLinha(QString::fromLatin1(c.chave));
        if (!c.linha)
            EXPECT_EQ(i, -1) << c.chave;
        else
            EXPECT_EQ(a.Conteudo().value(i), QLatin1String(c.linha)) << c.chave;
    }
}

// Every file of the tests' card response data, the fuzzer's findings among
// them, ends in a clean read or a clean refusal, under both readers.
TEST(TEFRecusa, DadosEAchadosLidosOuRecusados) {
    QDirIterator it(PastaDados() + QStringLiteral("/tef"), QDir::Files,
                    QDirIterator::Subdirectories);
    int arquivos = 0, achados = 0;
    while (it.hasNext()) {
        const QString nome = it.next();
        ++arquivos;
        // The comparison adds 1 for a path inside the findings folder and 0 otherwise.
        achados += nome.contains(QStringLiteral("/achados/"));
        for (Leitor leitor : {Leitor::TrocaDeArquivos, Leitor::CliSiTef}) {
            auto r = Resposta(leitor);
            QElapsedTimer tempo;
            tempo.start();
            const QString resultado = LeOuRecusa(*r, nome);
            EXPECT_LT(tempo.elapsed(), 10000) << nome.toStdString();
            if (resultado != QStringLiteral("lido")) {
                EXPECT_TRUE(resultado.startsWith("Arquivo: " + nome + " recusado. "))
                    << resultado.toStdString();
            }
            // These bounds are checked after a refusal too, where the emptied response gives zero
            // for both.
            EXPECT_LE(r->QtdLinhasComprovante, MaxLinhasComprovanteTEF);
            EXPECT_LE(r->Parcelas.Count(), MaxParcelasTEF);
        }
    }
    // Without these minimums a missing or misplaced data folder would let the loop pass with
    // nothing checked.
    EXPECT_GE(arquivos, 5);
    EXPECT_GE(achados, 1);
    // The seeds are real responses: they read.
    TFisTEFDRespTXT txt;
    ASSERT_EQ(LeOuRecusa(txt, PastaDados() + QStringLiteral("/tef/resposta-credito-parcelado.001")),
              QStringLiteral("lido"));
    EXPECT_EQ(txt.ValorTotal, V("1234,50"));
    EXPECT_EQ(txt.Parcelas.Count(), 3);
    EXPECT_EQ(txt.ImagemComprovante2aVia.last(), QStringLiteral("VIA ESTABELECIMENTO"));
    TFisTEFDRespCliSiTef clisitef;
    ASSERT_EQ(
        LeOuRecusa(clisitef, PastaDados() + QStringLiteral("/tef/backup-clisitef-credito.tef")),
        QStringLiteral("lido"));
    EXPECT_EQ(clisitef.ValorTotal, V("1234,50"));
    EXPECT_EQ(clisitef.Parcelas.Count(), 3);
    EXPECT_EQ(clisitef.QtdLinhasComprovante, 3);
}

// A start that finds a refused backup copy beside a good one: the bad one is
// moved into the folder of refused files, named in the log, the good one is
// undone or confirmed, the kind ends its initialisation, and the next start
// does not read the bad copy again.
TEST(TEFRecusa, BackupRecusadoAfastadoNaInicializacao) {
    // Ten bytes over the limit, hence the 1048586 in the expected reason. The content has no
    // fields, but the size is refused first.
    QByteArray grande(TamanhoMaximoArquivoTEF + 10, 'x');
    // The state decides what becomes of the good copy: 'O' undoes its transaction and 'L' confirms
    // it. Both are tried with the same bad content, since each path reads the copies through its
    // own operation, the one named in the log.
    const struct {
        char estado;
        QByteArray ruim;
        QString motivo;
    } casos[] = {
        {'O', "899-100 = CRT\r\n505-000 = 2147483647\r\n",
         "Campo 505-000" + Limite99 + "2147483647"},
        {'L', "899-100 = CRT\r\n505-000 = 2147483647\r\n",
         "Campo 505-000" + Limite99 + "2147483647"},
        {'O', "899-100 = CRT\r\n899-103 = 99999999999999999\r\n",
         "Campo 899-103" + LimiteValor + "99999999999999999"},
        {'O', grande, QStringLiteral("Tamanho acima do limite de 1 MB (1048586 bytes)")},
    };
    for (const auto& c : casos) {
        QTemporaryDir dir;
        {
            // The inner block ends this first run before the second is built on the same folder,
            // which outlives both. The second start then sees only what the first left on disk.
            MundoTEF m(dir.path());
            m.Roteiro({QStringLiteral("configura=0")});
            // The folder has to exist before Grava, because opening a file for writing does not
            // create its directory.
            QDir().mkpath(m.Backup());
            Grava(m.ArquivoBackup(1), c.ruim);
            TFisTEFDRespCliSiTef bom;
            bom.Conteudo().GravaInformacao(899, 100, QStringLiteral("CRT"));
            // This number comes back in the finalisation call checked below, which proves that the
            // call was made for the good copy.
            bom.Conteudo().GravaInformacao(899, 102, QStringLiteral("1002"));
            bom.Conteudo().GravaInformacao(899, 103, QStringLiteral("1000"));
            bom.Conteudo().GravaInformacao(134, 0, QStringLiteral("NSU2"));
            bom.Conteudo().GravarArquivo(m.ArquivoBackup(2), true);
            // Must be set before Inicializar, which handles the copies found according to this
            // state.
            m.Dono->Estado = QLatin1Char(c.estado);
            m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
            EXPECT_TRUE(m.TEF->TEFCliSiTef().Inicializado()) << c.estado;
            // Empty for two reasons: the bad copy was moved away and the good one was used up. The
            // folder of refused files does not count here.
            EXPECT_TRUE(m.ArquivosBackup().isEmpty()) << c.estado;
            const QString pasta = m.Backup() + QStringLiteral("/Recusados");
            const QStringList recusados = QDir(pasta).entryList(QDir::Files);
            // Fatal, because the checks that follow index the first entry.
            ASSERT_EQ(recusados.size(), 1) << c.estado;
            EXPECT_TRUE(recusados[0].endsWith(QStringLiteral("-TEF_CliSiTef_001.tef")));
            // The copy is moved with its bytes unchanged, so what was refused can still be
            // examined.
            EXPECT_EQ(Conteudo(pasta + u'/' + recusados[0]), c.ruim);
            const QString operacao = c.estado == 'O'
                                         ? QStringLiteral("CancelarTransacoesPendentesClass: ")
                                         : QStringLiteral("ConfirmarPendentesDosBackups: ");
            // Decoded as UTF-8 because one of the reasons contains an accented letter. The actual
            // file name is taken from the folder listing, as only its ending is known beforehand.
            EXPECT_TRUE(QString::fromUtf8(Conteudo(m.TEF->TEFCliSiTef().ArqLOG))
                            .contains("CliSiTef " + operacao + "Arquivo: " + m.ArquivoBackup(1) +
                                      " recusado. " + c.motivo + " Movido para: " + pasta + u'/' +
                                      recusados[0]))
                << c.estado;
            // The good copy was handled as usual.
            const QStringList finaliza =
                m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
            ASSERT_EQ(finaliza.size(), 1) << c.estado;
            // The first argument is 0 to undo and 1 to confirm, followed by the number stored in
            // the good copy.
            EXPECT_TRUE(finaliza[0].startsWith(
                QStringLiteral("FinalizaFuncaoSiTefInterativo|%1|1002|")
                    .arg(c.estado == 'O' ? QLatin1Char('0') : QLatin1Char('1'))));
        }
        MundoTEF depois(dir.path());
        depois.Roteiro({QStringLiteral("configura=0")});
        depois.Dono->Estado = QLatin1Char(c.estado);
        // Drops the first run's log, which does name a refusal, so that the last check sees only
        // what the second start writes.
        QFile::remove(depois.TEF->TEFCliSiTef().ArqLOG);
        depois.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
        EXPECT_TRUE(depois.TEF->TEFCliSiTef().Inicializado());
        EXPECT_FALSE(Conteudo(depois.TEF->TEFCliSiTef().ArqLOG).contains("recusado"));
    }
}

// Only refused copies at a start with a free printer: nothing was confirmed,
// so no notice of success.
TEST(TEFRecusa, SoBackupRecusadoNaoAvisaSucesso) {
    MundoTEF m;
    m.Roteiro({QStringLiteral("configura=0")});
    QDir().mkpath(m.Backup());
    // 028-000 = 5 is within its limit; the refusal comes from 505-000, where 1000 exceeds 99.
    Grava(m.ArquivoBackup(1), "899-100 = CRT\r\n028-000 = 5\r\n505-000 = 1000\r\n");
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    EXPECT_TRUE(m.TEF->TEFCliSiTef().Inicializado());
    EXPECT_TRUE(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK).isEmpty());
    // A refused copy does not reach the card library, neither to confirm nor to undo.
    EXPECT_TRUE(m.RegistroDe(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
}

// The card library hands an instalment count no payment can have: the
// dialogue ends as usual, the payment fails with the field named and logged,
// and the next operation is not told that one is still running.
TEST(TEFRecusa, DialogoComContagemAbsurdaTerminaRecusado) {
    MundoTEF m;
    QStringList roteiro = RoteiroCRTAprovado();
    // Goes in ahead of the script's last two entries, so the absurd count arrives while the
    // dialogue is still running and the remaining steps are still played.
    roteiro.insert(roteiro.size() - 2, QStringLiteral("passo=10000|0|505|0|0|2147483647"));
    m.Roteiro(roteiro);
    m.Dono->ItemMenu = 1;
    m.Dono->Campos = {QStringLiteral("737")};
    m.TEF->SetAutoFinalizarCupom(false);
    // Initialisation runs in state 'L' and the payment in state 'V', with a subtotal equal to the
    // amount paid.
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpCliSiTef);
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("1234,50");
    EXPECT_EQ(Erro<EFisTEFArquivoRecusado>([&] { m.TEF->CRT(V("1234,50"), QStringLiteral("03")); }),
              "Campo 505-000" + Limite99 + "2147483647");
    // The waiting mark has to be cleared although the payment left by an exception; otherwise the
    // next operation would be refused as overlapping.
    EXPECT_FALSE(m.TEF->TEFCliSiTef().AguardandoResposta());
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(Conteudo(m.TEF->TEFCliSiTef().ArqLOG))
            .contains("CliSiTef Resposta recusada. Campo 505-000" + Limite99 + "2147483647"));
    // The next payment runs.
    m.Roteiro(RoteiroCRTAprovado());
    // Runs on the same objects with the plain approved script, so a state left behind by the
    // refused payment would show here.
    EXPECT_TRUE(m.TEF->CRT(V("1234,50"), QStringLiteral("03")));
}
