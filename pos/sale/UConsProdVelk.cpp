/*
 * Describes the back office's product table to the shared search window: which connection,
 * columns, conditions and rules it uses. The class adds no behaviour of its own; its constructor
 * passes the filled TOrigemProdutos to the base.
 */
#include "UConsProdVelk.h"

#include "UDMVELK.h"

namespace {

// DMVELK must exist by the time this is called; building the description does not touch it.
QSqlDatabase BancoVELK() {
    return DMVELK->IBDataVELK.Banco();
}

TOrigemProdutos OrigemVELK() {
    TOrigemProdutos o;
    o.Titulo = QStringLiteral("Consulta de Produtos - VELK");
    o.TituloEstoque = QStringLiteral(
        "Tabela de Produtos - VELK - EXIBINDO SOMENTE PRODUTOS COM ESTOQUE POSITIVO");
    o.SqlBase = QStringLiteral("SELECT P.CODIGO, P.CODIGOBARRA, P.DESCRICAO, P.REF, P.ESTMEDIO, "
                               "P.EST1, P.PVENDA, P.PRECOPROMOCAO, P.NBM, P.REFERENCIA FROM "
                               "PRODUTO P");
    // A product whose flag was never filled in counts as active; without the null test, SQL would
    // drop it.
    o.Ativo = QStringLiteral("(P.DESATIVA IS NULL OR P.DESATIVA <> 'SIM')");
    o.SqlCodigo = QStringLiteral("P.CODIGO");
    o.SqlNome = QStringLiteral("P.DESCRICAO");
    o.SqlBarra = QStringLiteral("P.CODIGOBARRA");
    o.SqlReferencia = QStringLiteral("P.REFERENCIA");
    o.SqlEstoque = QStringLiteral("P.ESTMEDIO");
    // These name fields of the fetched record, so they must match columns selected in SqlBase.
    o.Codigo = "CODIGO";
    o.Nome = "DESCRICAO";
    o.Barra = "CODIGOBARRA";
    o.Estoque = "ESTMEDIO";
    // The right join keeps a stock row whose store is not in LOJAS, with a blank name.
    o.SqlLojas = QStringLiteral("SELECT L.COD_EMPRESA AS CODIGO, L.NOME, E.CODPROD, E.ESTOQUE "
                                "FROM LOJAS L RIGHT JOIN LOJA_ESTOQUE E ON L.COD_EMPRESA = "
                                "E.CODLOJA WHERE E.CODPROD = :COD_PRO");
    o.ModoEstoqueLigaFiltro = false;
    o.BarraObrigatoria = false;
    o.SemCodigo = QStringLiteral("Produto sem Código.");
    o.DuploCliqueComoEnter = true;
    o.Colunas = {{"CODIGO", "CÓDIGO"},
                 {"CODIGOBARRA", "CÓD. BARRA"},
                 {"NBM", "NCM"},
                 {"DESCRICAO", "DESCRIÇÃO"},
                 {"REF", "REF."},
                 {"ESTMEDIO", "ESTOQUE", 3},
                 {"PVENDA", "PREÇO", 2},
                 {"PRECOPROMOCAO", "PV. PROMO", 2},
                 {"REFERENCIA", "REFERÊNCIA"}};
    // The function is stored, not its result, so the connection is fetched on use.
    o.Banco = BancoVELK;
    return o;
}

} // namespace

TFrmConsProdVelk::TFrmConsProdVelk(QWidget* parent) : TFrmConsProdBase(OrigemVELK(), parent) {}
