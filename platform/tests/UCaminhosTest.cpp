/*
 * Checks path mapping, CP1252 conversion, the log, the version read from an executable and the
 * starting of programs. The mapped drives and shares lie under the folder named by VELK_ROOT, and
 * the version test also needs VELK_BUILD_DIR with the point of sale already built. Tests that
 * replace the clock or the launcher put the real one back at their end, since both are
 * process-wide.
 */
#include "UCaminhos.h"
#include "UCp1252.h"
#include "ULog.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UVersao.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velk;

namespace {
QString raiz() {
    return qEnvironmentVariable("VELK_ROOT");
}
// Only the existence and the exact letter case of the name matter, so the file stays empty.
void cria(const QString& caminho) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
}
} // namespace

TEST(Caminhos, MapeamentoDeCaminhos) {
    cria(raiz() + "/c/Program Files/VELK/multiemp.db");
    cria(raiz() + "/c/Windows/Conf.ini");
    cria(PastaPrograma() + "Schemas/ve400/nfe_v4.00.xsd");
    // Names found on disk take the letter case stored there, such as MULTIEMP.DB becoming
    // multiemp.db; one not created here, such as VELKFRENTE, keeps the case given. A plain Unix
    // path passes unchanged.
    struct Caso {
        QString entrada;
        QString esperado;
    } casos[] = {
        {"C:\\Program Files\\VELK\\multiemp.db", raiz() + "/c/Program Files/VELK/multiemp.db"},
        {"c:\\program files\\velk\\MULTIEMP.DB", raiz() + "/c/Program Files/VELK/multiemp.db"},
        {"C:\\Windows\\CONF.INI", raiz() + "/c/Windows/Conf.ini"},
        {"C:\\VELKFRENTE\\XMLs", raiz() + "/c/VELKFRENTE/XMLs"},
        {"D:/Dados/Novo/arquivo.txt", raiz() + "/d/Dados/Novo/arquivo.txt"},
        {"/var/tmp/x.fdb", "/var/tmp/x.fdb"},
        {"schemas\\VE400\\NFE_V4.00.XSD", PastaPrograma() + "Schemas/ve400/nfe_v4.00.xsd"},
        {"CONF.INI", PastaPrograma() + "CONF.INI"},
        {"", ""},
        // ".." never climbs out of a drive or a share.
        {"C:\\..\\..\\etc\\shadow", raiz() + "/c/etc/shadow"},
        {"C:\\..\\..\\..\\etc\\shadow", raiz() + "/c/etc/shadow"},
        {"C:\\VELK\\.\\XMLs\\..\\..\\Windows\\conf.ini", raiz() + "/c/Windows/Conf.ini"},
        {"\\\\srv\\share\\x.xml", raiz() + "/unc/srv/share/x.xml"},
        {"\\\\srv\\share\\..\\..\\outra\\x.xml", raiz() + "/unc/srv/share/outra/x.xml"},
        {"//srv/share/dir/x.xml", raiz() + "/unc/srv/share/dir/x.xml"},
        {"\\\\..\\..\\etc\\shadow", raiz() + "/unc/etc/shadow"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(MapeiaCaminho(c.entrada).toStdString(), c.esperado.toStdString())
            << c.entrada.toStdString();
    EXPECT_TRUE(PastaPrograma().endsWith(u'/'));
}

TEST(Cp1252, IdaEVolta) {
    // The literal is split after the FA escape because the c and a that follow are hex digits and
    // would be taken into it.
    EXPECT_EQ(ParaCp1252("Não Açúcar €"), QByteArray("N\xE3o A\xE7\xFA"
                                                     "car \x80"));
    EXPECT_EQ(DeCp1252(QByteArray("N\xE3o A\xE7\xFA"
                                  "car \x80")),
              "Não Açúcar €");
    // A character with no place in CP1252 becomes a question mark.
    EXPECT_EQ(ParaCp1252(QString::fromUtf8("\u4e2d")), "?");
}

TEST(Log, LinhaNoFormatoEArquivoDoPrograma) {
    // A fixed time makes the whole line predictable; the single-digit 5 and 9 show the padding to
    // 05 and 09.
    FixaRelogio(QDateTime(QDate(2026, 12, 16), QTime(17, 5, 9)));
    DefineVersaoLog("1271");
    GravaLog("primeira");
    GravaLog("segunda");
    QFile f(ArquivoLog());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ArquivoLog().toStdString();
    EXPECT_EQ(f.readAll(), QByteArray("16/12/2026 17:05:09 - 1271 - primeira\n"
                                      "16/12/2026 17:05:09 - 1271 - segunda\n"));
    EXPECT_TRUE(ArquivoLog().startsWith(PastaPrograma()));
    EXPECT_TRUE(ArquivoLog().endsWith(".log"));
    DefineRelogio({});
}

TEST(Log, ArquivoSomenteLeituraNaoLevanta) {
    // root ignores file modes: a folder in place of the file makes the open fail.
    QDir().mkpath(ArquivoLog());
    GravaLog("perdida");
    EXPECT_TRUE(QFileInfo(ArquivoLog()).isDir());
}

TEST(Versao, LidaDoExecutavel) {
    // An executable without the section and a missing file give the same empty text.
    EXPECT_EQ(LeVersaoExecutavel("/bin/true"), QString());
    EXPECT_EQ(LeVersaoExecutavel(raiz() + "/nao-existe"), QString());
    const QString programa = qEnvironmentVariable("VELK_BUILD_DIR") + "/pos/app/VELK_NFCe";
    ASSERT_TRUE(QFile::exists(programa)) << programa.toStdString();
    EXPECT_EQ(LeVersaoExecutavel(programa), "1.2.7.1");
}

TEST(Processo, ListaDeArgumentosSemShell) {
    QFile::link("/bin/sh", PastaPrograma() + "mostra");
    const QString saida = raiz() + "/saida.txt";
    // The link makes the shell a program of the suite. With -c the argument after the script
    // becomes $0, here the output file, and the rest become "$@"; printf repeats its format for
    // each, so text a shell would expand, such as $(nada), must arrive unchanged.
    auto r = IniciaPrograma("mostra.exe",
                            {"-c", "printf '%s|' \"$@\" > \"$0\"", saida, "a b", "$(nada)", ";x"},
                            true, 10000);
    ASSERT_TRUE(r.iniciado) << r.erro.toStdString();
    EXPECT_EQ(r.codigoSaida, 0);
    QFile f(saida);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a b|$(nada)|;x|"));

    auto falta = IniciaPrograma("NaoExiste.exe", {});
    EXPECT_FALSE(falta.iniciado);
    EXPECT_TRUE(falta.erro.startsWith("Programa não encontrado: ")) << falta.erro.toStdString();
    // The shop's support finds every start that failed in the log.
    EXPECT_TRUE(teste::TextoLog().contains(QStringLiteral("Falha ao iniciar ") +
                                           CaminhoPrograma("NaoExiste.exe") +
                                           QStringLiteral(": Programa não encontrado: ")))
        << teste::TextoLog().toStdString();
}

TEST(Processo, LancadorDeTeste) {
    QString visto;
    QStringList args;
    // Captures locals by reference, so it must be removed before the test returns.
    DefineLancador([&](const QString& p, const QStringList& a, bool) {
        visto = p;
        args = a;
        return ResultadoProcesso{true, 0, {}};
    });
    EXPECT_TRUE(IniciaPrograma("BackupVELK.exe", {"x", "bkp_nfce", "1"}).iniciado);
    // The launcher sees the path already resolved, with .exe removed.
    EXPECT_EQ(visto, PastaPrograma() + "BackupVELK");
    EXPECT_EQ(args, (QStringList{"x", "bkp_nfce", "1"}));
    DefineLancador({});
}
