// VELK NFCe: the point of sale.
#include "UECF.h"
#include "UFechaVenda.h"
#include "UGerenciador.h"
#include "UJanelasCaixa.h"
#include "UJanelasConsulta.h"
#include "UMesas.h"
#include "UProcesso.h"
#include "UPrograma.h"
#include "UTermino.h"
#include "UTraducao.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaDocumentos.h"

int main(int argc, char** argv) {
    velk::InstalaTerminoPorSinal(EncerraConexoes);
    TAplicacaoVELK app(argc, argv);
    velk::CarregaTraducaoQt();
    RegistraJanelasVenda();
    // The customer and product windows the sale screen opens by name.
    RegistraJanelasConsulta();
    // The NFC-e manager and the jobs of pos/core reach the issue through its registry.
    RegistraEmissaoNFCe();
    // The windows of the sale road that pos/core opens by name.
    RegistraJanelaFechaVenda();
    // Pre-sales, quotes and tabs sold at the checkout, and the quote windows.
    RegistraDocumentosVenda();
    // The NFC-e manager, opened by the main menu and the sale screen's F8.
    RegistraJanelasGerenciador();
    // The cash session windows, reports and release notes of the manager library.
    RegistraJanelasCaixa();
    // The restaurant table service of the main menu's "Atendimento Mesas".
    RegistraJanelasMesas();
    const int codigo = ExecutaVELK(QApplication::arguments());
    // Worker threads may still run: the process ends without waiting for them.
    velk::FinalizaProcesso(codigo);
}
