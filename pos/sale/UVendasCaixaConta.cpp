// The sale screen billing items picked from a table tab (Tag 3): the picked
// items are sold, and after the closing their quantities leave the tab.
#include "UCarrega.h"
#include "UDM.h"
#include "UECFBanco.h"
#include "ULog.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendeItens.h"

#include <QSqlQuery>

using velk::Currency;

void TFrmVendasCaixa::VendeItensSelecaoContaCliente() {
    if (!frmSelecionaItens)
        return;
    AbreCarrega()->raise();
    if (!AbreVenda()) {
        TListaItens& lista = *frmSelecionaItens->ListaItens;
        for (int i = 0; i < lista.Count(); ++i) {
            TItemConta& item = lista.GetItensPedido(i);
            if (!item.Selecionado())
                continue;
            CodProdutoItem = item.Cod_pro();
            CodigoItem = item.CodigoBarras;
            DescricaoItem = item.Descricao();
            PrecoItem = item.Valor;
            QuantidadeItem = item.QauntEdit();
            DescontoItem = {};
            GrupoIcmsItem = item.CodIcms;
            UnidadeItem = item.Unidade.trimmed().left(2);
            ItemPromocao = false;
            TipoDescontoItem = QStringLiteral("$");
            const int antes = OrdemItem;
            BuscaIndice();
            // An item the sale refused keeps no number, so the closing leaves
            // it on the tab.
            if (OrdemItem != antes)
                item.OrdemCupom = OrdemItem;
        }
    }
    FechaCarrega();
}

void TFrmVendasCaixa::AtualizaItensSelecionados() {
    if (!frmSelecionaItens)
        return;
    TListaItens& lista = *frmSelecionaItens->ListaItens;
    // All the tab's changes or none: a half-updated tab would bill twice or lose items.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = ecf::NovaTransacao(db);
        for (int i = 0; i < lista.Count(); ++i) {
            TItemConta& item = lista.GetItensPedido(i);
            if (!item.Selecionado() || item.CanceladoNoCupom || item.OrdemCupom <= 0)
                continue;
            const Currency resta = item.Quant() - item.QauntEdit();
            if (resta <= Currency())
                ExecutaSql(db,
                           QStringLiteral("DELETE FROM ITENS_CONTA_CLIENTE WHERE CODIGO = :COD "
                                          "AND ORDEM = :ORDEM"),
                           {{"COD", lista.CodigoConta}, {"ORDEM", item.Ordem()}});
            else
                ExecutaSql(db,
                           QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET QUANT = :QUANT WHERE "
                                          "CODIGO = :COD AND ORDEM = :ORDEM"),
                           {{"QUANT", resta.ParaTextoXml(3)},
                            {"COD", lista.CodigoConta},
                            {"ORDEM", item.Ordem()}});
        }
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar a Conta do Cliente: ") +
                 QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao atualizar a Conta do Cliente"));
    }
}
