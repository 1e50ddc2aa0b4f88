/*
 * Ties window names to functions that build the window, run it modally and return the dialog
 * result. Each call creates a fresh window on the stack, so nothing typed in it survives except
 * what is copied out.
 */
#include "UJanelasConsulta.h"

#include "UConsCli.h"
#include "UConsProd.h"
#include "UConsProdCodBarra.h"
#include "UConsProdVelk.h"
#include "UDadosClienteAvulso.h"
#include "UModal.h"
#include "UProdutoNaoCadastrado.h"
#include "UQuantidadePreco.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

namespace {

template <typename T> void Registra(const char* nome) {
    RegistraJanela(QString::fromLatin1(nome), [](int Tag) {
        // FrmVendasCaixa is read when the window opens, not at registration, so registering may
        // come before the sale screen exists.
        T janela(FrmVendasCaixa);
        // The test is made at compile time, so T needs a Tag member only when it derives from
        // TFrmConsProdBase.
        if constexpr (std::is_base_of_v<TFrmConsProdBase, T>)
            janela.Tag = Tag;
        return velk::ExecModal(janela);
    });
}

} // namespace

void RegistraJanelasConsulta() {
    Registra<TFrmConsCli>("TFrmConsCli");
    Registra<TFrmDadosClienteAvulso>("TFrmDadosClienteAvulso");
    Registra<TFrmConsProd>("TFrmConsProd");
    Registra<TFrmConsProdVelk>("TFrmConsProdVelk");
    Registra<TFrmConsProdCodBarra>("TFrmConsProdCodBarra");
    Registra<TFrmProdutoNaoCadastrado>("TFrmProdutoNaoCadastrado");
    // Tag: 0 price and quantity, 1 price, 2 quantity; the item's proposed
    // values go in and, on OK, the typed ones come back.
    RegistraJanela(QStringLiteral("TfrmQuantidadePreco"), [](int Tag) {
        TfrmQuantidadePreco prompt(FrmVendasCaixa);
        prompt.Tipo = Tag == 1 ? tP : Tag == 2 ? tQ : tPQ;
        prompt.Quantidade = QuantidadeItem;
        prompt.Valor = PrecoItem;
        const int r = velk::ExecModal(prompt);
        // After a cancel the item keeps its quantity and price.
        if (r == QDialog::Accepted) {
            QuantidadeItem = prompt.Quantidade;
            PrecoItem = prompt.Valor;
        }
        return r;
    });
}
