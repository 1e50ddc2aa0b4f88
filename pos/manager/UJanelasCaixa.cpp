#include "UJanelasCaixa.h"

#include "UAberturaCaixa.h"
#include "UConsVendasCaixa.h"
#include "UEntradaValores.h"
#include "UFechamento.h"
#include "UImpressora.h"
#include "UModal.h"
#include "UNotaVersao.h"
#include "URelUsuario.h"
#include "UVendaAtual.h"

namespace {

// A window created for one use, shown modally with its Tag and freed.
template <class TJanela> TAbreJanela Modal() {
    return [](int Tag) {
        TJanela janela;
        janela.setProperty("Tag", Tag);
        return velk::ExecModal(janela);
    };
}

} // namespace

void RegistraJanelasCaixa() {
    RegistraJanela(QStringLiteral("TFrmAberturaCaixa"), Modal<TFrmAberturaCaixa>());
    RegistraJanela(QStringLiteral("TFrmFechamento"), Modal<TFrmFechamento>());
    RegistraJanela(QStringLiteral("TFrmEntradaValores"), [](int Tag) {
        TFrmEntradaValores janela(Tag);
        return velk::ExecModal(janela);
    });
    RegistraJanela(QStringLiteral("TFrmConsVendasCaixa"), Modal<TFrmConsVendasCaixa>());
    RegistraJanela(QStringLiteral("TfrmRelUsuario"), Modal<TfrmRelUsuario>());
    // Reached by no menu entry (the main window's handler stays unbound).
    RegistraJanela(QStringLiteral("TfrmImpressora"), Modal<TfrmImpressora>());
    // Tag 1 (main menu): modal; Tag 0 (the sale screen's one-time show):
    // shown without waiting, freed when closed.
    RegistraJanela(QStringLiteral("TFrmNotaVersao"), [](int Tag) {
        if (Tag == 1) {
            TFrmNotaVersao janela;
            return velk::ExecModal(janela);
        }
        auto* janela = new TFrmNotaVersao;
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->show();
        return 0;
    });
}
