/*
 * Turns enumeration values into names for the log. Except for NomeTipoRelatorio, which compares,
 * the functions use the value as an index into a list, so each list must keep the order of its
 * enumeration: opmYesNo is 1 and finds the second entry.
 */
#include "UFisTEFDTipos.h"

#include <QStringList>

namespace velk {

namespace {
// QStringList::value gives an empty string for an index outside the list, so an enumerator added
// without its name logs as blank instead of failing.
QString Nome(const QStringList& nomes, int i) {
    return nomes.value(i);
}
} // namespace

QString NomeOperacaoMensagem(TFisTEFDOperacaoMensagem op) {
    static const QStringList n{"opmOK",
                               "opmYesNo",
                               "opmExibirMsgOperador",
                               "opmRemoverMsgOperador",
                               "opmExibirMsgCliente",
                               "opmRemoverMsgCliente",
                               "opmDestaqueVia"};
    return Nome(n, static_cast<int>(op));
}

QString NomeOperacaoECF(TFisTEFDOperacaoECF op) {
    static const QStringList n{"opeAbreGerencial",    "opeFechaGerencial",   "opePulaLinhas",
                               "opeSubTotalizaCupom", "opeFechaCupom",       "opeFechaVinculado",
                               "opeCancelaCupom",     "opeImprimePagamentos"};
    return Nome(n, static_cast<int>(op));
}

// Every value other than trGerencial reads as "trVinculado", so a third report type would need its
// own case.
QString NomeTipoRelatorio(TFisTEFDTipoRelatorio tipo) {
    return tipo == TFisTEFDTipoRelatorio::trGerencial ? QStringLiteral("trGerencial")
                                                      : QStringLiteral("trVinculado");
}

QString NomeInfoECF(TFisTEFDInfoECF info) {
    static const QStringList n{"ineSubTotal", "ineEstadoECF", "ineTotalAPagar"};
    return Nome(n, static_cast<int>(info));
}

} // namespace velk
