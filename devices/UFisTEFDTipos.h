#pragma once
// Enumerations the TEF component, its kinds and their owner share.
#include <QString>

namespace velk {

// The payment kinds (gerenciador padrão), in their stored order.
enum class TFisTEFDTipo {
    gpNenhum,
    gpTefDial,
    gpTefDisc,
    gpHiperTef,
    gpCliSiTef,
    gpTefGpu,
    gpVeSPague,
    gpBanese,
    gpTefAuttar,
    gpGoodCard,
    gpFoxWin,
    gpCliDTEF,
    gpPetrocard,
    gpCrediShop,
    gpTicketCar,
    gpConvCard,
    gpCappta,
    gpPayGo,
    gpPayGoWeb,
    gpCliSiTefModular,
    gpTefDirecao,
    gpTefDialScopeGetcard,
    gpTefElgin
};

enum class TFisTEFDOperacaoMensagem {
    opmOK,
    opmYesNo,
    opmExibirMsgOperador,
    opmRemoverMsgOperador,
    opmExibirMsgCliente,
    opmRemoverMsgCliente,
    opmDestaqueVia
};

enum class TFisTEFDOperacaoECF {
    opeAbreGerencial,
    opeFechaGerencial,
    opePulaLinhas,
    opeSubTotalizaCupom,
    opeFechaCupom,
    opeFechaVinculado,
    opeCancelaCupom,
    opeImprimePagamentos
};

enum class TFisTEFDTipoRelatorio { trGerencial, trVinculado };
enum class TFisTEFDInfoECF { ineSubTotal, ineEstadoECF, ineTotalAPagar };

enum class TFisTEFDReqEstado {
    reqNenhum,
    reqIniciando,
    reqCriandoArquivo,
    reqAguardandoResposta,
    reqConferindoResposta,
    reqFinalizada
};
enum class TFisTEFDRespEstado {
    respNenhum,
    respAguardandoResposta,
    respProcessando,
    respConcluida
};

enum class TFisTEFRespParceladoPor { parcNenhum, parcADM, parcLoja };
enum class TFisTEFRespTipoOperacao { opOutras, opAvista, opParcelado, opPreDatado };

// Modal result of a Yes answer.
constexpr int mrYes = 6;

// Enumeration names as the log writes them ("opeFechaCupom", "trGerencial").
QString NomeOperacaoMensagem(TFisTEFDOperacaoMensagem op);
QString NomeOperacaoECF(TFisTEFDOperacaoECF op);
QString NomeTipoRelatorio(TFisTEFDTipoRelatorio tipo);
QString NomeInfoECF(TFisTEFDInfoECF info);

} // namespace velk
