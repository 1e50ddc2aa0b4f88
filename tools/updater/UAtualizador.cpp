/*
 * Runs the updater from its command line to the end of the Qt event loop. The mode is chosen
 * first, then the settings from ConfInstalacao are applied, then the single-instance lock is
 * taken, and last the data module and the panel are built. Both live on this function's stack, so
 * the global DMU is usable only until it returns.
 */
#include "UAtualizador.h"

#include "Func.h"
#include "UConfInstalacao.h"
#include "UDMU.h"
#include "ULimiteResposta.h"
#include "ULog.h"
#include "UPrincipal.h"
#include "UProcesso.h"
#include "UPrograma.h"

#include <QApplication>

namespace atualizador {

int ExecutaAtualizador(const QStringList& argumentos) {
    // 1. Only the first argument counts, exactly as written.
    const QString primeiro = argumentos.value(1);
    // With no argument, value(1) gives an empty string, which matches neither word, so
    // SegundoPlano stays.
    TModoAtualizador modo = TModoAtualizador::SegundoPlano;
    if (primeiro == QStringLiteral("update_now_download"))
        modo = TModoAtualizador::BaixarAgora;
    else if (primeiro == QStringLiteral("update_now"))
        modo = TModoAtualizador::Instalar;

    // 2.
    QApplication::setApplicationName(NomeInstancia);
    QApplication::setApplicationDisplayName(QStringLiteral("VELK NFCe"));
    velk::DefineVersaoLog(VersaoArquivo(QCoreApplication::applicationFilePath()));
    const QString probe = ConfInstalacao::EnderecoInternet();
    if (!probe.isEmpty())
        DefineEnderecoVerificaInternet(probe);
    DefineArquivoCAExtra(ConfInstalacao::ArquivoCAExtra());
    velk::DefineTamanhoMaximoResposta(ConfInstalacao::TamanhoMaximoResposta());

    // 3. A second updater leaves at once, silently.
    if (!TravaInstanciaUnica(NomeInstancia))
        velk::FinalizaProcesso(0);

    // 4.
    TDMU dmu;
    DMU = &dmu;
    dmu.DataModuleCreate();
    TFrmPrincipal painel(modo);
    painel.FormCreate();
    return QApplication::exec();
}

} // namespace atualizador
