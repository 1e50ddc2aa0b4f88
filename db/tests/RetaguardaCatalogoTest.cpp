// The back-office database made for tests and for the demo holds every table
// and column that the point of sale and the comparison tool read or write
// there, and the rows that the link checks look for.
#include "BancosVelk.h"
#include "Catalogo.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

// Each entry is a table name and a string of COLUMN:TYPE items parted by spaces, which
// ConfereGrupo holds against the catalog. The compiler joins neighbouring literals with nothing
// between them, so every piece but a table's last must end in a space. Without it, "CIDADE:T" and
// the "CODIGOCIDADE:I" of the next line would become the single item "CIDADE:TCODIGOCIDADE:I".
const std::vector<Grupo>& gruposRetaguarda() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A table may stand in more than one group with different columns: PRODUTO is listed
    // under stock by CODIGO and again under purchase import by NUMERO and CODFOR. Both lists are
    // checked against the same table, so a new column goes to the group whose feature uses it.
    static const std::vector<Grupo> grupos = {
        {"Ligação: empresa, versão, terminais, usuários e opções",
         {{"EMPRESA",
           "NOME:T60 CPF_CGC:T14 IE:T NOMEFANTASIA:T60 ENDERECO:T ENDNUMERO:T BAIRRO:T CIDADE:T "
           "CODIGOCIDADE:I CEP:T8 ESTADO:T2 TELEFONE1:T CONTATO:T CRT:T CONT_EMAIL:T "
           "NFCE_ID_TOKEN:T NFCE_TOKEN:T36 NFE_NUMSERIE_CERT:T NFCE_AMBIENTE:T8 WEBSERV_UF:T2 "
           "NFE_SENHA_CERT:T DATA_VAL_CERT:D NFE_CAMINHO_CERT:T NFCE_LOGOMARCA:T SMTP_EMP:T "
           "PORTA_SMTP:T LOGIN_EMP:T EMAIL_SENHA:T12 EMAIL_USATLS:T EMAIL_USASSL:T"},
          {"TERMINAL", "NREG:I TERMINAL:T10 ENDERECO:T80 NECF:T3 DESATIVAR:T3 NFCE_SERIE:I "
                       "NFCE_NUM_INICIAL:I NFCE_AVISO_IMPRESSAO:T3 NFCE_IMP_RESUMIDA:T3 "
                       "NFCE_TIPO_IMPRESSAO:T6"},
          {"TAB_AUXILIAR", "NREG:I TITULO:T15 DESCRICAO:T35 VAL_RETORNO:T9 STATUS:T9 SEQUENCIA:I"},
          {"CONFTELA", "NREG:I SIGLA:T20 DESCRICAO:T60 STATUS:T3"},
          {"CONSPW", "NREG:I USUARIO:T SENHA:T"},
          {"LOJAS", "COD_EMPRESA:I NOME:T"},
          {"LOJA_ESTOQUE", "NREG:I CODLOJA:I CODPROD:I ESTOQUE:N NLIGACAO_NF:I"}}},
        {"Produtos, estoque e movimentos",
         {{"PRODUTO",
           "CODIGO:I REFERENCIA:T30 DESCRICAO:T65 CODIGOBARRA:T14 REF:T5 PVENDA:N "
           "PRECOPROMOCAO:N DATAPROMO_INI:D DATAPROMOCAO:D PCUSTO:N DESATIVA:T3 ENVIARBALANCA:T5 "
           "SITTRIBUTARIA:T13 ALIQ:T5 CFOP_DENTROUF:T4 CFOP_FORAUF:T4 CSOSN:T3 CST:T3 NBM:T10 "
           "CEST:T9 CST_PISCONF_SAI:T2 COD_PROD_ANP:T9 UFCOND_ANP:T2 ANP_DESCRICAO:T60 "
           "ANP_PGLP:N ANP_PGNN:N ANP_PGNI:N ANP_VR_PARTIDA:N IMG_ECOMMERCE:T CST_IBSCBS:T "
           "CCLASSTRIB:T PIBSUF:N PIBSMUN:N PIBS_REDUCAO:N PCBS:N PERC_IS:N PDIF:N "
           "DATAATUALIZACAO:DH ESTMEDIO:N EST1:N EST_RESERVA:N DT_ULTFISCAL:D "
           "DATAULTIMAVENDA:D CLONE:I EXPORTAR:I"},
          {"PRODUTO_KIT", "CODIGO:I DESCRICAO:T QTDE:N CODIGO_VINCULO:I"},
          {"BARRA", "CODPRO:I CODBARRA:T14"},
          {"PROD_SERIE", "ID:I COD_PROD:I NSERIE:T NF_SAIDA:I MODELO_SAIDA:T2 DT_SAIDA:D"},
          {"ES",
           "CONTREG:I CODES:T DATAES:D TIPO:T1 ESTATUAL_MEDIO:T1 ESTOQUE:N ESTANTERIOR:N QTDEES:N "
           "DESCRICAO:T40 HISTORICO:T CODFUNC:I CODIGO:I NNOTA:I PCUSTO:N PVENDA:N"},
          {"LOJA_CC",
           "ID:I COD_LOJA:I NOME_LOJA:T CODIGO_PROD:I DESCRICAO:T64 QTDE:N DATA:D HORA:H "
           "FUNCION:I TIPO:T1 HISTORICO:T"}}},
        {"Clientes e cidades",
         {{"CLIENTES",
           "CODIGO:I NOME:T60 APELIDO:T30 CPF:T14 RG:T ENDERECO:T60 NUM_END:I BAIRRO:T "
           "CIDADE:T40 CODCIDADE:I ESTADO:T2 CEP:T8 TELEFONE:T15 CELULAR:T15 EMAIL:T200 OBS:T60 "
           "BLOQUEAR:T9 DESATIVAR:T3 RENDAMENSAL:N LIMITECOMPRA:N DATACADASTRO:D "
           "DATAATUALIZACAO:DH"},
          {"CIDADES",
           "NREG:I IBGE_CODIGO_UF:I IBGE_CODIGO_CIDADE:I NOMECIDADE:T30 SIGLA:T2 NOME_UF:T50"}}},
        {"Documentos de venda (DAV)",
         {{"MOV", "NUMERO:I CODC:I DATAMOV:D DESCONTO:N DATAFECHAMENTO:D CODFUNC:I NOMECLI:T45 "
                  "CANCELA:T10 COD_CAIXA:I STATUS:T15 CONDPGTP:T5 FORMAPGTO:T15 ACRECDESCONT:T1 "
                  "VALORVENDA:N SELECAO:I NFCE_NUM:I NFCE_STATUS:I NFCE_DATA:DH"},
          {"MOVPROD", "NUMERO:I CODLANC:I CODP:I QTDEMOV:N VALORUNIT:N VALORTOTAL:N VAL_DESC:N "
                      "DESCRICAO:T60 NSERIE_PROD:T30"},
          {"FORPGTO", "NREG:I DAV:I ID_CONDPGTO:I VALOR:N"},
          {"FORM_CODICAO", "ID:I ID_CONTROLE:I DESCRICAO:T60"}}},
        {"Exportação das vendas das NFC-e",
         {{"LANCNFCE1",
           "COD_VEN:I DATA_VEN:D COD_EMP:I COD_CAI:I COD_CLI:I DESCONTO_VEN:N TOTAL_VEN:N "
           "DATA_HORA_VEN:DH COD_USU:I CANCELADA_VEN:I R04_CCF:I R04_NOME_CLIENTE:T60 "
           "R04_CNPJ_CLIENTE:T18 COD_VEND:I OBS:T255 DATA_HORA_INS:DH CHAVE_NFCE:T100 OFFLINE:I "
           "NFCE_NUM:I NFCE_SERIE:I NFCE_PROTOCOLO:T50 NFCE_CANCELADA:T1 NFCE_AMBIENTE:T14 "
           "NFCE_STATUS:T20 NFCE_CSTAT:I NFCE_RETORNO:T500 NFCE_CORRIGIDA:T1 NFCE_DATA_AUT:DH "
           "NFCE_VERSAO:T10 NDAV:I ARQ_XML:M"},
          {"LANCNFCE2",
           "COD_VEN:I COD_PRO:I ORDEM:I DESCONTO:N COD_EMP:I QUANT:N VALOR:N VALOR_CUSTO:N "
           "PRODUTO_PROMOCAO:T1 CANCELADO:I VENDA_CANCELADA:I COD_VEND:I STATUS_EXPORTA:I "
           "NOME_PRO_V:T80 REF_V:T5 CST_CF_EST_V:T3 CST_CF_FORA_V:T3 CSOSN_V:T3 ICMS_CF_EST_V:I "
           "ICMS_CF_FORA_V:I COD_NCM_V:T8 CFOP_VENDAS_CF_EST_V:I CFOP_VENDAS_CF_FORA_V:I "
           "RATEIO_PERCDESC:N RATEIO_VALORDESC:N VALOR_LIQUIDO:N NSERIE:T20 CST_PIS:T3 "
           "CST_COFINS:T3"},
          {"LANCNFCE_PGTO", "COD_VENDA:I COD_FORMA:I VALOR:N DESCRICAO:T20 TIPO:T2"}}},
        {"Importação de notas de compra",
         {{"FORNEC", "CODIGO:I NOME:T40 ENDERECO:T BAIRRO:T20 CIDADE:T ESTADO:T2 CEP:I TELEFONE:T "
                     "CPF_CGC:T14 INSCEST:T NUM_END:T NOMEFANTASIA:T40 CODIGOCIDADE:I"},
          {"LANCNF1",
           "NLANC:I ENTRADA_SAIDA:T1 PROPRIO_TERCEIRO:T1 NDOC:T9 SERIE:T MODELO:T2 "
           "TIPO_CLI_FOR:T1 CODFOR:I NOME_DESTIN:T60 ENDERECO_DESTIN:T40 BAIRRO_DESTIN:T20 "
           "CIDADE_DESTIN:T30 UF_DESTIN:T2 CEP_DESTIN:I FONE_FAX_DESTIN:T CNPJ_DESTIN:T14 "
           "NUM_END:T INSCEST_DESTIN:T CFPO:T4 CONDPGTO:T1 OBS:T3 NATUREZAOPERACAO:T60 "
           "DATAENTREGA:D DATAEMISSAO:D DATASAIDA:D TOTALNOTA:N DIG_TOTNF:N TOTALPRODUTOS:N "
           "DIG_TOTPRODUTO:N BASECALCULO:N DIG_BCI:N VALORICMS:N DIG_VRICMS:N DESCONTO:N "
           "DIG_DESCONTO:N BASESUBSTITUICAO:N DIG_BCI_SUB:N ICMSSUBSTITUICAO:N DIG_VRICMS_SUB:N "
           "IPI:N DIG_IPI:N VALORTOTALIPI:N FRETE:N DIG_FRETE:N SEGURO:N DIG_SEGURO:N "
           "OUTRASDESPESAS:N DIG_DESPESAS:N SITUACAO_NFE:T40 PROTOCOLO:T15 CHAVE_NFE:T44 "
           "LOTE_NFE:I FRETE_BCI:T1 DIG_RATEIO_ST:T1 DIG_DESC_RATEIO:T1 DIG_DESCONTO_BCI:T1 "
           "DIG_DESPESA_BCI:T1 DIG_SEGURO_BCI:T1 DIG_FRETE_NF:T1 DIG_VRICMS_SUB_NF:T1"},
          {"LANCNF2",
           "NREG:I NLANC:I CODP:I COD_FORNEC:T DESCRICAO:T60 REFCX:T3 QTDE:N VALOR:N "
           "VALORTOTAL:N CFOP:T4 CST:T3 CSOSN:T3 NBM:T8 DESCONTO_VALOR:N FRETE_IT:N ICMS:N "
           "BCI_IT:N VRICMS_IT:N BCR:N BASE_ICMSUB:N VALOR_ICMSUB:N IPI:N IPI_IT:N"},
          {"PRODUTO", "NUMERO:I CODFOR:I ABREVIACAO:T28 MODEL_EXTERNO:T SEQUENCIA:I ALIQ_ECF:T"},
          {"ALIQ", "ALIQ:N SEQUENCIA:I"},
          {"TABCFOP", "CODFISCAL:T4 CFOP_CONV:T4"},
          {"CLIENTES", "CPF:T CODIGO:I"}}},
    };
    return grupos;
}

// Reads the catalog of a newly made database once and checks it group by group, then the
// generators, then the auxiliary database. The checks use EXPECT, so one run reports the problems
// of all groups instead of stopping at the first.
TEST(RetaguardaCatalogo, ColunasUsadasPelaSuiteExistemComTipoCompativel) {
    // Made with the default options, which must give the full set of tables; the last test of this
    // suite switches parts of it off.
    BancoRetaguardaTeste banco;
    const Catalogo cat = LeCatalogo(banco.conexao());
    for (const Grupo& g : gruposRetaguarda()) {
        // An empty list means that the group matches. Otherwise the entries are printed one per
        // line under the group's name.
        const QStringList problemas = ConfereGrupo(cat, g);
        EXPECT_TRUE(problemas.isEmpty())
            << g.nome << ":\n  " << problemas.join(QStringLiteral("\n  ")).toStdString();
    }
    // Generators are neither tables nor columns, so the groups cannot list them and they are
    // looked up by name alone. A missing one is reported by the name streamed after the check.
    for (const char* gerador : {"ES_CONTREG_GEN", "LANCNF1_NLANC_GEN"})
        EXPECT_TRUE(cat.geradores.contains(QString::fromLatin1(gerador))) << gerador;

    // The auxiliary database beside it, with its company table.
    EXPECT_TRUE(banco.caminhoAuxiliar().endsWith(QStringLiteral("/AUXILIAR.FDB")));
    // The expected path is the main one with its file name swapped, so both databases must lie in
    // the same folder: "/x/VELK.FDB" gives "/x/AUXILIAR.FDB". The search ignores case, but the
    // replacement is in capitals, as the check above also demands. The replacement changes its
    // string in place and at every match, so it works on a copy, and a folder called VELK.FDB
    // would be renamed too.
    EXPECT_EQ(QString(banco.caminho())
                  .replace(QStringLiteral("VELK.FDB"), QStringLiteral("AUXILIAR.FDB"),
                           Qt::CaseInsensitive),
              banco.caminhoAuxiliar());
    // This EMPRESA belongs to the auxiliary database and has other columns than the back office's
    // table of the same name (CNPJ here, CPF_CGC there). It therefore needs a catalog read through
    // its own connection and cannot join gruposRetaguarda, whose groups are all checked against
    // the main one.
    const QStringList problemas = ConfereGrupo(
        LeCatalogo(banco.conexaoAuxiliar()),
        {"Banco auxiliar", {{"EMPRESA", "CNPJ:T14 RAZAO_SOCIAL:T60 NOME_FANTASIA:T60"}}});
    EXPECT_TRUE(problemas.isEmpty()) << problemas.join(u'\n').toStdString();
}

// What the link checks read: a company row, a back-office version of at least
// 9444, and the feature flags the suite asks for (all off).
TEST(RetaguardaCatalogo, LinhasQueALigacaoConfere) {
    // One query object serves the three checks in turn. Each exec drops the result before it, so a
    // value must be read before the next statement runs.
    BancoRetaguardaTeste banco;
    QSqlQuery q(banco.conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT NOME FROM EMPRESA")));
    // A query stands before its first row after exec, so next must succeed before value can be
    // read. ASSERT ends the test here if the table is empty.
    ASSERT_TRUE(q.next());
    // A null NOME also turns into an empty string, so this refuses both a null and an empty name.
    EXPECT_FALSE(q.value(0).toString().isEmpty());

    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT VAL_RETORNO FROM TAB_AUXILIAR WHERE TITULO = 'VERSAO_VELK'")));
    ASSERT_TRUE(q.next());
    // Everything but digits is dropped before the comparison, so "9.444" counts as 9444. The
    // digits of all parts run together, which makes "1.9444" count as 19444. A text with no digits
    // gives 0 and fails.
    const QString digitos = q.value(0).toString().remove(QRegularExpression(QStringLiteral("\\D")));
    EXPECT_GE(digitos.toInt(), 9444);

    // SIGLA is trimmed so that padding blanks cannot spoil the comparison. STATUS is taken as
    // stored and must come back as exactly NAO.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT TRIM(SIGLA), STATUS FROM CONFTELA ORDER BY NREG")));
    QStringList opcoes;
    // Each row becomes one text such as "CAD_RES_HAB=NAO", so a flag and its value are compared
    // together.
    while (q.next())
        opcoes << q.value(0).toString() + u'=' + q.value(1).toString();
    // Sorting makes the result independent of the row numbers in NREG. The expected list below
    // must be kept in the same order, by character code, or equal contents would still differ.
    opcoes.sort();
    // The lists must be equal, so an extra, missing or repeated flag fails as surely as one that
    // is switched on. A flag added to the test database has to be added here at its sorted place.
    // The parentheses keep the macro from reading the commas inside the braces as further
    // arguments.
    EXPECT_EQ(
        opcoes,
        (QStringList{QStringLiteral("CAD_RES_HAB=NAO"), QStringLiteral("IMPXML_CAD_BARRA=NAO"),
                     QStringLiteral("IMPXML_CAD_P=NAO"), QStringLiteral("IMPXML_CAD_TRIB=NAO"),
                     QStringLiteral("NFCE_BAIXAREST_MEDIO=NAO"),
                     QStringLiteral("T_PROD_TDS_QPS=NAO"), QStringLiteral("T_TRAB_LOJAS_NF=NAO")}));
}

// Stock movements and store stock inserted without a key, as the point of
// sale writes them, get one.
TEST(RetaguardaCatalogo, MovimentoDeEstoqueSemChaveRecebeNumero) {
    BancoRetaguardaTeste banco;
    QSqlQuery q(banco.conexao());
    // Two equal rows are inserted because a single one would not show that the number moves on.
    // CONTREG is left out of the column list, so the database has to fill it. Firebird reads a
    // date written with dots as day.month.year, which the loop further down confirms.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO ES (CODES, DATAES, TIPO, ESTATUAL_MEDIO, ESTOQUE, ESTANTERIOR, QTDEES) "
            "VALUES ('25', '14.12.2026', 'S', 'A', 99, 100, 1)")));
    // NREG is left out here as CONTREG is above. The stock of -1 must be accepted, since the
    // insert has to succeed.
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO LOJA_ESTOQUE (NLIGACAO_NF, CODLOJA, CODPROD, "
                                      "ESTOQUE) VALUES (0, 1, 25, -1)")));
    // The order by key makes the list of keys comparable whatever order the rows are stored in.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT CONTREG, DATAES FROM ES ORDER BY CONTREG")));
    QList<int> chaves;
    while (q.next()) {
        chaves << q.value(0).toInt();
        // Day 14 cannot be a month, so a date read back as 14 December shows that the text was
        // taken day first.
        EXPECT_EQ(q.value(1).toDate(), QDate(2026, 12, 14));
    }
    // The exact values need an ES table that starts empty and a numbering that starts at 1. Rows
    // added to it when the test database is made would break this check.
    EXPECT_EQ(chaves, (QList<int>{1, 2}));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT NREG FROM LOJA_ESTOQUE")));
    ASSERT_TRUE(q.next());
    // The store stock counts by itself: its first row gets 1 although two keys were already given
    // out in ES.
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// The options give the back office as it was before an NFC-e terminal met it.
TEST(RetaguardaCatalogo, SemOQueATelaEAAtualizacaoAcrescentam) {
    // The options are read by the constructor of the database, so they must be set before it is
    // made. Both are switched off together, and the test looks at the joint result.
    OpcoesRetaguarda opcoes;
    opcoes.colunasNFCe = false;
    opcoes.tabelasExportacao = false;
    BancoRetaguardaTeste banco(opcoes);
    const Catalogo cat = LeCatalogo(banco.conexao());
    // The catalog names columns as TABLE.COLUMN. SELECAO has no NFCE prefix but is expected to be
    // absent along with the other three.
    for (const char* coluna : {"MOV.NFCE_NUM", "MOV.NFCE_STATUS", "MOV.NFCE_DATA", "MOV.SELECAO"})
        EXPECT_FALSE(cat.colunas.contains(QString::fromLatin1(coluna))) << coluna;
    for (const char* tabela : {"LANCNFCE1", "LANCNFCE2", "LANCNFCE_PGTO"})
        EXPECT_FALSE(cat.tabelas.contains(QString::fromLatin1(tabela))) << tabela;
    // MOV itself must still be there. Otherwise the column checks above would pass merely because
    // the whole table was missing.
    EXPECT_TRUE(cat.tabelas.contains(QStringLiteral("MOV")));
}

} // namespace
