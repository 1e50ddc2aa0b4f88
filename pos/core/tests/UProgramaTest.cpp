// Program start: the single-instance guard, the creation order and the box of
// an exception that escapes the start.
#include "UPrograma.h"

#include "Func.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "ULog.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using testing::ExitedWithCode;

namespace {

void Prepara() {
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
    teste::EscreveInstalacao();
    // No database: a start that passes the guard stops at the connection.
    teste::EscreveConfIni(QStringLiteral(
        "[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:/nao/existe/FRENTE.FDB\nEmpresa=1\n"));
}

} // namespace

TEST(InstanciaUnica, SegundaExecucaoSemArgumentoAvisaESai) {
    Prepara();
    // The death test's child is the second instance: its parent holds the lock.
    if (!velk::teste::FilhoDeTesteDeMorte()) {
        ASSERT_TRUE(TravaInstanciaUnica()) << "esta é a primeira instância";
    }
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            ExecutaVELK({QStringLiteral("VELK_NFCe")});
        },
        ExitedWithCode(0), "\\[VELK NFCe\\] Este programa já está sendo executado!\n$");
}

TEST(InstanciaUnica, ComArgumentoAsDuasRodam) {
    Prepara();
    if (!velk::teste::FilhoDeTesteDeMorte()) {
        ASSERT_TRUE(TravaInstanciaUnica());
    }
    // Past the guard the second start goes on to its database.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            ExecutaVELK({QStringLiteral("VELK_NFCe"), QStringLiteral("update")});
        },
        ExitedWithCode(0), "Não foi possível conectar ao Banco de Dados");
}

TEST(InstanciaUnica, ComArquivoMultiempresaNaoHaTrava) {
    Prepara();
    const QString multiemp = velk::MapeiaCaminho("C:\\Program Files\\VELK\\multiemp.db");
    QDir().mkpath(QFileInfo(multiemp).absolutePath());
    QFile(multiemp).open(QIODevice::WriteOnly);
    if (!velk::teste::FilhoDeTesteDeMorte()) {
        ASSERT_TRUE(TravaInstanciaUnica());
    }
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            ExecutaVELK({QStringLiteral("VELK_NFCe")});
        },
        // Past the guard, the start reaches the chooser (the empty file has no companies).
        ExitedWithCode(0), "Não foi possível carregar o arquivo de configurações Multiemp");
}

// The child of TravaNaoFicaDepoisDeUmaQueda: a first instance of the
// parent's installation that takes the lock and crashes.
TEST(InstanciaUnica, DISABLED_PrimeiraInstanciaQueCai) {
    const QByteArray raiz = qgetenv("VELK_TEST_LOCK_ROOT");
    ASSERT_FALSE(raiz.isEmpty()) << "só como filho de TravaNaoFicaDepoisDeUmaQueda";
    qputenv("VELK_ROOT", raiz);
    if (!TravaInstanciaUnica())
        _exit(3);
    std::raise(SIGKILL);
    _exit(4);
}

TEST(InstanciaUnica, TravaNaoFicaDepoisDeUmaQueda) {
    const velk::teste::ResultadoFilho filho = velk::teste::RodaCasoComoFilho(
        QStringLiteral("InstanciaUnica.DISABLED_PrimeiraInstanciaQueCai"),
        {{QStringLiteral("VELK_TEST_LOCK_ROOT"), velk::RaizVelk()}});
    ASSERT_TRUE(filho.terminou) << "o filho passou do limite e foi encerrado";
    ASSERT_TRUE(filho.caiu) << "código " << filho.codigo << "\n" << filho.saida.toStdString();
    EXPECT_TRUE(TravaInstanciaUnica());
    EXPECT_FALSE(TravaInstanciaUnica()) << "agora é desta instância";
}

TEST(Inicio, ExcecaoQueEscapaMostraErroEGravaLog) {
    Prepara();
    // CONF.INI that cannot be written: the start-up cannot record its flags.
    QFile::remove(velk::PastaPrograma() + "CONF.INI");
    QDir().mkpath(velk::PastaPrograma() + "CONF.INI");
    QString texto;
    velk::teste::RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Erro"), [&](QDialog& janela) {
        auto* caixa = qobject_cast<QMessageBox*>(&janela);
        ASSERT_TRUE(caixa);
        EXPECT_EQ(caixa->icon(), QMessageBox::Critical);
        texto = caixa->text();
        janela.accept();
    });
    EXPECT_EQ(ExecutaVELK({QStringLiteral("VELK_NFCe")}), 0);
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Erro ao gravar "))) << texto.toStdString();
    QFile log(velk::ArquivoLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(texto));
}
