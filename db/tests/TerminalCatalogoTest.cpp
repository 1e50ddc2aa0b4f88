// The terminal database as delivered holds every table and column that the
// program uses and that the upgrade does not create itself, with a type the
// program can work with; what the upgrade adds is not there yet.
#include "BancosVelk.h"
#include "Catalogo.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

// Columns the program reads or writes, by the part of the program that does.
const std::vector<Grupo>& gruposTerminal() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Each string lists columns separated by spaces, as a name, a colon, a type code and
    // sometimes a number, which ConfereGrupo reads. A column may come back in several groups with
    // another demand: CNPJ_CLI is T18 under "Clientes" and T14 in the last group. Groups are
    // checked one by one, so relaxing one entry leaves the others in force. A string continued on
    // the next source line must end in a space, or two entries merge into one.
    static const std::vector<Grupo> grupos = {
        {"Partida, login e troca de senha",
         {{"SYSTEM", "BUILD:I DATA:DH"},
          {"USUARIO", "COD_USU:I NOME_USU:T SENHA_USU:T103 COD_GRUPO:I OPERADOR_CAIXA:T"},
          {"EMPRESA",
           "COD_EMP:I RAZAO_EMP:T FANTASIA_EMP:T END_EMP:T NUMERO_EMP:T BAI_EMP:T CID_EMP:T "
           "EST_EMP:T2 CEP_EMP:T8 CNPJ_EMP:T14 INSC_EMP:T"},
          {"CAIXA", "COD_CAI:I COD_EMP:I NFCE_SERIE:I NFCE_NUMERO:I"},
          {"PARAMETROS", "NUMERO_SERIE_CERTIFICADO:T NFCE_TOKEN:T"}}},
        {"Menu principal, configurações e estado do terminal",
         {{"CAIXA",
           "R01_MARCA_ECF:T ECF_MFD:T INDICE_GAVETA:I TAMANHO_DESC_CUPOM:I TRUNCAR_CAI:T TEF_CAI:T "
           "IP_SERVIDOR_TEF:T ID_LOJA_TEF:T ID_TERMINAL_TEF:T INDICE_BALANCA:I PORTA_BALANCA:I "
           "BAUD_BALANCA:I CASAS_DECIMAIS:I INDICE_GER_OS:T INDICE_GER_ORCAMENTO:T "
           "INDICE_GER_MESA:T"},
          {"PARAMETROS",
           "COD_EMP:I SAIDAS_ESTOQUE_NEGATIVO:T MOSTRAR_SOMENTE_PROD_COM_EST:T NFCE_AMBIENTE:I "
           "ESTADO_NFE:T2 NFCE_ID_TOKEN:T NFCE_TOKEN:T36 NUMERO_SERIE_CERTIFICADO:T "
           "SENHA_CERTIFICADO:T NFCE_PASTA_TRANSMITIDAS:T NFCE_PASTA_CANCELADAS:T "
           "NFCE_PASTA_INUTILIZADAS:T NFCE_PASTA_PDF:T CAMINHO_LOGOMARCA_DANFE:T SERVIDOR_SMTP:T "
           "PORTA_SMTP:T USUARIO_SMTP:T SENHA_SMTP:T12 TAMANHO_CODIGO_BALANCA:I "
           "PRECO_PESO_BALANCA:I TIPO_VENDA_PADRAO_PRAZO:I"},
          {"EMPRESA", "CAMINHO_FOTO_EMP:T"},
          {"TIPO_VENDA", "COD_TPV:I NOME_TPV:T TABELA_PRECO_TPV:T"},
          {"FORMAS_PAGAMENTO", "CODIGO:I DESCRICAO:T TIPO:T2 USA_TEF:T USAR_PAF_ECF:T"},
          {"INDICE_FORMA_PAGAMENTO",
           "COD_CAIXA:I COD_EMP:I COD_FORMA:I INDICE:T2 DESCRICAO_ECF:T16"}}},
        {"Instalação e cadastro de terminais",
         {{"CAIXA",
           "DESC_CAI:T9 CAMINHO_BANCO:T PORTA_IMP:T CASAS_DECIMAIS_UNITARIO:I "
           "IMPRIMIR_COMPROVANTE_ECF:T EXPORTAR_DADOS:T R01_MF_ADICIONAL:T R01_TIPO_ECF:T6 "
           "R01_MARCA_ECF:T10 R01_MODELO_ECF:T R01_VERSAO_SB:T6 R01_CNPJ_USUARIO:T14 "
           "R01_IE_USUARIO:T11 R01_NUMERO_SERIE:T20 R01_NUMERO_USUARIO:I R01_DATAHORA_SB:DH "
           "LINHA1:T LINHA2:T LINHA3:T CODIGO_NACIONAL_IDENTIFICACAO:T INTERVALO_RECEBE:I "
           "INTERVALO_TRANSMITE:I DIAS_ATUALIZACAO_PAF:I CORTA_PAPEL:T FLUXO_TIPO:I "
           "FLUXO_MOVCX_PAG:T FLUXO_MOVCX_PAG_HIST:T FLUXO_MOVCX_JUROS_HIST:T "
           "FLUXO_MOVCX_DESC_HIST:T FLUXO_RECEBIMENTO:T FLUXO_RECEBIMENTO_HIST:T "
           "FLUXO_RECEBIMENTO_DESC:T FLUXO_RECEBIMENTO_JUROS:T FLUXO_SALTO_ANTERIOR:T "
           "FLUXO_TRANS_SAIDA:T FLUXO_TRANS_ENTRADA:T FLUXO_FATURAMENTO:T "
           "FLUXO_FATURAMENTO_NOTAS:T7 FLUXO_FATURAMENTO_VENDAS:T7 FLUXO_TRANS:T "
           "FLUXO_SANGRIA_SUPRIMETOS:T FLUXO_SANGRIA:T3 FLUXO_SUPRIMENTOS:T3"},
          {"INDICE_ECF", "COD_CAI:I COD_EMP:I COD_GRP:I INDICE_ECF:T5 INDICE_R03:T7"},
          {"INDICE_FORMA_PAGAMENTO",
           "COD_CAIXA:I COD_EMP:I COD_FORMA:I INDICE:T DESCRICAO_ECF:T"}}},
        {"Reparos das vendas na partida",
         {{"VENDAS", "COD_VEN:I DATA_VEN:D NFCE_NUM:I NFCE_SERIE:I CHAVE_NFCE:T44 NFCE_PROTOCOLO:T "
                     "TOTAL_VEN:N OFFLINE:I NFCE_CANCELADA:T CANCELADA_VEN:I EXPORTA_CANCELADA:I "
                     "R04_NOME_CLIENTE:T19"},
          {"ITENS_VENDA", "COD_VEN:I"},
          {"VENDAS_FORMAS_PAGAMENTO", "COD_VENDA:I COD_FORMA:I VALOR:N"},
          {"PRODUTOS_ALTERADOS", ""}}},
        {"Ligação com o VELK: empresa, usuários, estoque e vendas",
         {{"EMPRESA",
           "CODIGO_MUNICIPIO:I TEL_EMP:T RESP_EMP:T MOSTRAR_SITCLI_PREVENDA:T "
           "CADASTRAR_CLIENTE_SEM_CPF:T TIPO_EMP:I TIPO_CARGA_BALANCA:I EMAIL_CONTADOR:T"},
          {"PARAMETROS", "CAMINHO_CERTIFICADO:T"},
          {"VENDEDOR", "COD_VEND:I NOME_VEND:T50 ATIVO_VEND:T"},
          {"CAIXA_USUARIOS", "COD_EMP:I COD_CAI:I COD_USU:I"},
          {"VENDAS",
           "COD_CLI:I COD_USU:I COD_VEND:I STATUS_EXPORTA:I EXPORTA_CANCELADA:I NFCE_NUM:I "
           "NFCE_SERIE:I"},
          {"ITENS_VENDA", "COD_PRO:I QUANT:N VALOR:N VALOR_CUSTO:N CANCELADO:I VENDA_CANCELADA:I "
                          "STATUS_EXPORTA:I"}}},
        {"Exportação de vendas ao VELK",
         {{"VENDAS",
           "COD_VEN:I DATA_VEN:D COD_EMP:I COD_CAI:I COD_CLI:I DESCONTO_VEN:N TOTAL_VEN:N "
           "DATA_HORA_VEN:DH COD_USU:I CANCELADA_VEN:I R04_CCF:I R04_NOME_CLIENTE:T "
           "R04_CNPJ_CLIENTE:T18 COD_VEND:I OBS:T255 DATA_HORA_INS:DH CHAVE_NFCE:T OFFLINE:I "
           "NFCE_NUM:I NFCE_SERIE:I NFCE_PROTOCOLO:T NFCE_CANCELADA:T"},
          {"ITENS_VENDA",
           "COD_VEN:I COD_PRO:I ORDEM:I DESCONTO:N COD_EMP:I QUANT:N VALOR:N VALOR_CUSTO:N "
           "PRODUTO_PROMOCAO:T CANCELADO:I VENDA_CANCELADA:I COD_VEND:I STATUS_EXPORTA:I"},
          {"VENDAS_FORMAS_PAGAMENTO", "COD_VENDA:I COD_FORMA:I VALOR:N"},
          {"FORMAS_PAGAMENTO", "CODIGO:I DESCRICAO:T TIPO:T2"}}},
        {"Clientes",
         {{"CLIENTE",
           "COD_CLI:I FJ_CLI:T NOME_CLI:T60 COD_CLA:I ENDRES_CLI:T50 BAIRES_CLI:T30 "
           "CIDRES_CLI:T30 ESTRES_CLI:T2 CEPRES_CLI:T8 TELRES_CLI:T13 TELCOM_CLI:T CNPJ_CLI:T18 "
           "DOC_CLI:T RENDA_CLI:N LIMITE_CLI:N ATIVO_CLI:T COD_CON:I DATACADASTRO_CLI:D "
           "CELULAR_CLI:T13 IMP_SALDO_PENDENTE_CLI:T RENDA_CONJUGE:N NOME_FANTASIA:T "
           "TIPO_CREDITO_CLI:T2 CONTROLAR_LIMITE:T BLOQUEADO_CLI:T INSC_ESTADUAL:T "
           "NUMRES_CLI:T10 CODIGO_IBGE:I EMAIL_CLI:T200 COD_VENDEDOR:I COD_PAIS:I PAIS:T6 "
           "OBS_VENDA:T200 LIMITE_CHEQUE:N"},
          {"CONVENIO", "COD_CON:I NOME_CON:T"}}},
        {"Produtos, estoque e busca",
         {{"PRODUTO",
           "COD_PRO:I NOME_PRO:T80 DESC_CUPOM:T80 REFERENCIA_PRO:T30 COD_LAB:I COD_SEC:I "
           "CODIGO_SETOR_ESTOQUE:I CODIGO_TIPO:I COD_PRODUTO_ESTOQUE:I CODIGO_BARRA_PRO:T14 "
           "CODIGO_UNIDADE_SAIDA:I CODIGO_UNIDADE_ENTRADA:I VALOR_PRO:N PROMOCAO_PRO:N "
           "PRECO_PRAZO_PRO:N PRECO_CUSTO:N ATIVO_PRO:T CONTROLA_ESTOQUE_PRO:T "
           "PRODUTO_PESADO_PRO:T COMPLEMENTO_PRO:T ST_CONT_EST:T ISENTO_PIS_COFINS_PRO:T "
           "TIPO_PRODUCAO:T LOCALIZACAO_PRO:T CAMINHO_FOTO_PRO:T ICMS_CF_EST:I ICMS_CF_FORA:I "
           "CST_CF_EST:T3 CST_CF_FORA:T3 CSOSN:T3 CFOP_VENDAS_CF_EST:I CFOP_VENDAS_CF_FORA:I "
           "COD_NCM:T8 NCM_EX:I CEST:T7 CST_PIS:T2 CST_COFINS:T2 ULTIMA_ALTERACAO:D"},
          {"ESTOQUE", "COD_EMP:I COD_PRO:I ESTOQUE:N CODIGO_LOCAL_ESTOQUE:I"},
          {"UNIDADE_MEDIDA", "CODIGO:I DESCRICAO:T2"},
          {"PRODUTO_EMBALAGENS", "COD_PRO:I QUANT:N CODIGO_BARRA:T14"},
          {"GRUPO_ICMS",
           "COD_GRP:I NOME_GRP:T ALIQUOTA_GRP:N TIPO_GRP:T3 CST:T3 ICMS_SERVICO_GRP:T ECF:T"}}},
        {"Tela de venda, camada fiscal e diálogos",
         {{"VENDAS", "CUPOM_FISCAL_VEN:I COD_TPV:I CODIFICACAO_FISCAL:T2"},
          {"PARAMETROS",
           "CLIENTE_PADRAO_VENDA:I VENDEDOR_PADRAO_VENDA:I TIPO_VENDA_PADRAO_VENDA:I "
           "DESCONTO_ITEM_VENDA:T DESCONTO_MAXIMO_VENDA:N QUANT_MAXIMA_VENDAS:N "
           "VALOR_MAXIMO_VENDAS:N INICIAR_VENDAS_FORMA_PAGAMENTO:T CONSULTAR_PRODUTO:T "
           "SENHA_EXCLUIR_VENDA:T TAMANHO_DESC_CUPOM:I"},
          {"TIPO_VENDA", "QTDPARCELAS_TPV:I"},
          {"VENDEDOR", "COMISSAO_VEND:N"},
          {"MEIOS_PAGAMENTOS_ECF",
           "CODIGO:I COD_CAI:I COD_EMP:I COO:I CCF:I GNF:I MEIO_PAGAMENTO:T15 VALOR_PAGO:N "
           "DATA:D TIPO_DOCUMENTO:T12"},
          {"OUTROS_DOCUMENTOS_ECF",
           "CODIGO:I COD_CAI:I COD_EMP:I COO:I GNF:I GRG:I CDC:I DESCRICAO:T2 DATA_FINAL:D "
           "HORA_FINAL:H"},
          {"SUPRIMENTOS_ECF",
           "CODIGO:I DATA_HORA:DH COO:I COD_CAI:I COD_EMP:I VALOR:N FORMA_PAGAMENTO:T COD_USU:I"},
          {"MENSAGENS", "COD:I MENSAGEN:T255"},
          {"GRUPO_TECLAS", "TECLA:T1 DESCRICAO:T"},
          {"BANCO", "COD_BAN:I NOME_BAN:T"},
          {"MAPA_RESUMO", ""},
          {"ITENS_MAPA_RESUMO", "VALOR:N"},
          {"ADMINISTRADORA_CARTAO", "DESCRICAO:T"},
          {"BANDEIRAS_CARTAO", "CODIGO_ADMINISTRADORA:I DESCRICAO:T TIPO_CARTAO:T"}}},
        {"Emissão da NFC-e",
         {{"EMPRESA",
           "CODIGO_MUNICIPIO:I EST_EMP:T2 CNPJ_EMP:T INSC_EMP:T RAZAO_EMP:T FANTASIA_EMP:T "
           "TEL_EMP:T CEP_EMP:T END_EMP:T NUMERO_EMP:T BAI_EMP:T CID_EMP:T TIPO_EMP:I"},
          {"CLIENTE", "NOME_CLI:T CNPJ_CLI:T ENDRES_CLI:T NUMRES_CLI:T BAIRES_CLI:T CODIGO_IBGE:I "
                      "CIDRES_CLI:T ESTRES_CLI:T CEPRES_CLI:T TELRES_CLI:T"},
          {"PRODUTO",
           "DESC_CUPOM:T CODIGO_BARRA_PRO:T COD_NCM:T CSOSN:T CEST:T CFOP_VENDAS_CF_EST:I "
           "CFOP_VENDAS_CF_FORA:I ICMS_CF_EST:I CST_PIS:T NCM_EX:I"},
          {"GRUPO_ICMS", "COD_GRP:I ALIQUOTA_GRP:N"},
          {"NCM", "COD_EMP:I NCM:T8 EX:I NACIONAL:N"},
          {"VENDAS", "COD_CLI:I R04_NOME_CLIENTE:T R04_CNPJ_CLIENTE:T DATA_HORA_VEN:DH"}}},
        {"Fechamento da venda e pagamentos",
         {{"FORMAS_PAGAMENTO",
           "CODIGO:I DESCRICAO:T20 USA_TEF:T ABRE_GAVETA:T USAR_CONTAS_RECEBER:T "
           "USAR_CONTAS_PAGAR:T TIPO:T2 TABELA_PRECO:I CONCEDER_DESCONTO:T USAR_PAF_ECF:T"},
          {"NEWCAIXA_MOVIMENTOS",
           "COD_MOV:I COD_EMP:I COD_CAI:I COD_USU:I DESCRICAO:T31 MODULO:T9 DOCUMENTO:T16 "
           "PLANO_CONTAS:T5 COD_FORMA:I VALOR:N CANCELADO:I SUB_MODULO:T15 COD_VEN:I"},
          {"ABRE_FECHA_CAIXA", "CODIGO:I COD_EMP:I COD_CAI:I DATA_FECHA:D"},
          {"TROCO_CARTAO_H2", "COD_EMP:I COD_CAI:I COO:I CCF:I DIA:D VALOR:N CNPJ:T CPF:T18 TIT:T"},
          {"ADIANTAMENTO_CONTA_CLIENTE", "CODIGO:I VALOR:N"}}},
        {"Pré-vendas, orçamentos, OS e DAV do VELK",
         {{"PRE_VENDA", "COD_PRE:I SEQUENCIA_PAF:I COD_CLI:I COD_TPV:I COD_VEND:I DESCONTO_PRE:N "
                        "SENHA_FECHAR_VENDA:T STATUS_PRE:I"},
          {"ITENS_PRE_VENDA", "COD_PRE:I ORDEM:I COD_PRO:I"},
          {"ORCAMENTO",
           "CODIGO:I SEQUENCIA_DAV:I COD_EMP:I DATA:D COD_CLI:I COD_TPV:I COD_VEND:I TOTAL:N "
           "STATUS:I COO:I COO_VENDA:I CCF_VENDA:I COD_CAI:I CHAVE:T44"},
          {"ITENS_ORCAMENTO",
           "CODIGO:I ORDEM:I COD_PRO:I DESCONTO:N COD_EMP:I QUANT:N VALOR:N PRODUTO_PROMOCAO:T "
           "CANCELADO:I CHAVE:T100 DATA_INCLUSAO:D"},
          {"ORDEM_SERVICO", "CODIGO:I DATA_FECHAMENTO:D COO_VENDA:I CCF_VENDA:I"},
          {"ITENS_ORDEM_SERVICO", "CODIGO:I ORDEM:I COD_PRO:I"},
          {"VENDEDOR", "COD_VEND:I NOME_VEND:T ATIVO_VEND:T"}}},
        {"Mesas do restaurante",
         {{"MESAS_ADICIONAIS", "COD:I COD_EMP:I DESCRICAO:T50 JUNTA:T6"},
          {"CONTA_CLIENTE",
           "CODIGO:I CONTA:I CONTA_ORIGEM:I DATA_ABERTURA:D HORA_ABERTURA:H DATA_FECHAMENTO:D "
           "HORA_FECHAMENTO:H STATUS:I TOTAL:N COO:I COD_CAI:I CER:I COO_VENDA:I COD_EMP:I"},
          {"ITENS_CONTA_CLIENTE",
           "CODIGO:I ORDEM:I COD_PRO:I COD_VEND:I QUANT:N VALOR:N COD_EMP:I CANCELADO:I "
           "CONTA_ORIGEM:I OBSERVACAO:T3024 PEDIDO_NUMERO:I PEDIDO_DATA_HORA:DH "
           "PEDIDO_FECHADO:I"},
          {"ADIANTAMENTO_CONTA_CLIENTE", "CODIGO:I ORDEM:I VALOR:N DESCRICAO:T50"},
          {"MOEDAS", "DESCRICAO:T FATOR:T1 COTACAO:N"},
          {"GRUPO_TECLAS", "TECLA:T1 DESCRICAO:T"},
          {"GRUPO_TECLAS_DETALHES", "TECLA:T1 NUMERO:I COD_PRO:I"},
          {"PARAMETROS", "REST_USA_COMISSAO:T REST_SERVICO:T REST_COMISSAO:T"},
          {"RDB$CONNECTION", ""}}},
        {"Caixa: abertura, sangria, suprimento, fechamento e relatórios",
         {{"ABRE_FECHA_CAIXA",
           "CODIGO:I COD_EMP:I COD_CAI:I COD_USU:I DATA_ABRE:D HORA_ABRE:H DATA_FECHA:D "
           "HORA_FECHA:H"},
          {"SANGRIAS_ECF", "CODIGO:I DATA_HORA:DH COO:I COD_CAI:I COD_EMP:I VALOR:N COD_USU:I"},
          {"SUPRIMENTOS_ECF", "VALOR:N DATA_HORA:DH COD_CAI:I COD_EMP:I COD_USU:I"},
          {"CONTAS_RECEBER", "COD_VENDA:I VALOR_CTR:N DTPAGTO_CTR:D"},
          {"USUARIO", "COD_USU:I NOME_USU:T"},
          {"CAIXA", "DESC_CAI:T"}}},
        {"Gerenciador de NFC-e e recuperação de vendas",
         {{"VENDAS",
           "COD_VEN:I DATA_VEN:D DATA_HORA_VEN:DH DATA_HORA_INS:DH COD_EMP:I COD_CAI:I COD_CLI:I "
           "COD_USU:I COD_VEND:I COD_TPV:I DESCONTO_VEN:N TOTAL_VEN:N CANCELADA_VEN:I "
           "R04_NOME_CLIENTE:T CODIFICACAO_FISCAL:T STATUS_EXPORTA:I EXPORTA_CANCELADA:I "
           "NFCE_NUM:I NFCE_SERIE:I CHAVE_NFCE:T44 OFFLINE:I NFCE_PROTOCOLO:T NFCE_CANCELADA:T "
           "IMPORTADO_NFE:T NFCE_PEDIDO_CANCELAMENTO:DH NFCE_IMPRESSA:T1"},
          {"CLIENTE", "COD_CLI:I NOME_CLI:T EMAIL_CLI:T"},
          {"ITENS_VENDA", "VENDA_CANCELADA:I"},
          {"TIPO_VENDA", "COD_TPV:I NOME_TPV:T"}}},
        {"Tabela de impostos aproximados",
         {{"NCM", "COD_EMP:I NCM:T8 EX:I TIPO:I DESCRICAO:T150 NACIONAL:N IMPORTADO:N ESTADUAL:N "
                  "MUNICIPAL:N DT_INI:D DT_FIM:D"},
          {"EMPRESA", "EST_EMP:T2"}}},
        {"Tabelas e colunas em que a atualização da base se apoia",
         {{"PARAMETROS",
           "TAMANHO_CODIGO_BALANCA:I SERVIDOR_SMTP:T PORTA_SMTP:T3 USUARIO_SMTP:T SENHA_SMTP:T12 "
           "FROM_SMTP:T ASSUNTO_EMAIL_DANFE:T5 MENSAGEM_EMAIL_DANFE:T5 SAIDAS_ESTOQUE_NEGATIVO:T "
           "CAMINHO_LOGOMARCA_DANFE:T MOSTRAR_SOMENTE_PROD_COM_EST:T NFCE_SERIE:I"},
          {"CAIXA", "COD_CAI:I CAMINHO_BANCO:T PORTA_BALANCA:I BAUD_BALANCA:I INDICE_BALANCA:I "
                    "NFCE_SERIE:I"},
          {"EMPRESA",
           "COD_EMP:I CNPJ_EMP:T EST_EMP:T CAMINHO_FOTO_EMP:T RAZAO_EMP:T FANTASIA_EMP:T"},
          {"VENDAS",
           "COD_VEN:I CHAVE_NFCE:T DATA_VEN:D DATA_HORA_VEN:DH TOTAL_VEN:N NFCE_NUM:I "
           "NFCE_PROTOCOLO:T NFCE_CANCELADA:T CANCELADA_VEN:I OFFLINE:I R04_NOME_CLIENTE:T "
           "CEST:T"},
          {"ITENS_VENDA", "COD_VEN:I COD_PRO:I ORDEM:I VALOR_CUSTO:N"},
          {"VENDAS_FORMAS_PAGAMENTO", "COD_VENDA:I COD_FORMA:I VALOR:N"},
          {"FORMAS_PAGAMENTO",
           "CODIGO:I DESCRICAO:T16 USA_TEF:T ABRE_GAVETA:T USAR_CONTAS_RECEBER:T "
           "USAR_CONTAS_PAGAR:T TIPO:T2 TABELA_PRECO:I CONCEDER_DESCONTO:T USAR_PAF_ECF:T"},
          {"INDICE_FORMA_PAGAMENTO",
           "COD_CAIXA:I COD_EMP:I COD_FORMA:I INDICE:T2 DESCRICAO_ECF:T16"},
          {"ADMINISTRADORA_CARTAO", "CODIGO:I DESCRICAO:T16 CODIGO_TEF:I"},
          {"BANDEIRAS_CARTAO",
           "CODIGO:I CODIGO_ADMINISTRADORA:I DESCRICAO:T26 ATIVO:T TAXA_CREDITO:N TAXA_DEBITO:N "
           "DIAS_CREDITO:I DIAS_DEBITO:I TIPO_CARTAO:T CODIGO_TEF:I"},
          {"PRODUTO",
           "COD_PRO:I NOME_PRO:T PRECO_CUSTO:N CST_CF_EST:T CST_CF_FORA:T CSOSN:T ICMS_CF_EST:I "
           "ICMS_CF_FORA:I COD_NCM:T10 CFOP_VENDAS_CF_EST:I CFOP_VENDAS_CF_FORA:I CEST:T9 "
           "CST_PIS:T CST_COFINS:T ULTIMA_ALTERACAO:D"},
          {"CLIENTE", "TIPO_CREDITO_CLI:T2 CNPJ_CLI:T14"},
          {"USUARIO", "COD_USU:I NOME_USU:T5 SENHA_USU:T COD_GRUPO:I OPERADOR_CAIXA:T"},
          {"GRUPO_ICMS",
           "COD_GRP:I NOME_GRP:T21 ALIQUOTA_GRP:N TIPO_GRP:T3 CST:T3 ICMS_SERVICO_GRP:T ECF:T"},
          {"INDICE_ECF", "COD_CAI:I COD_EMP:I COD_GRP:I INDICE_ECF:T3 INDICE_R03:T7"},
          {"NCM", "COD_EMP:I NCM:T8 EX:I TIPO:I DESCRICAO:T NACIONAL:N IMPORTADO:N ESTADUAL:N "
                  "MUNICIPAL:N DT_INI:D DT_FIM:D"},
          {"ABRE_FECHA_CAIXA", "DATA_ABRE:D DATA_FECHA:D"},
          {"ESTOQUE", ""},
          {"ESTADO", ""},
          {"ORCAMENTO", ""},
          {"ITENS_ORCAMENTO", ""},
          {"SCRIPTS_REPLICA_CAIXA", ""},
          {"CONTAS_RECEBER_ADM_CARTAO", ""}}},
    };
    return grupos;
}

// What the upgrade creates itself, so the delivered database must not have it.
const std::vector<Tabela>& acrescimosDaAtualizacao() {
    // Names only, without types, because the test that reads this list asks just whether they are
    // absent. That makes slips silent: without the space after BAIXA_PRODUTO_COMPOSTO_KIT the
    // joined text would read BAIXA_PRODUTO_COMPOSTO_KITEST_RESERVA, and both columns would go
    // untested while the test still passed. A column must not stand here and in gruposTerminal for
    // the same table, since the two tests would then contradict each other. The same name in two
    // tables is fine: ULTIMA_ALTERACAO is expected in PRODUTO and not yet in CLIENTE.
    static const std::vector<Tabela> lista = {
        {"SYSTEM", "UPDATE_NOW UPDATE_NOVA_VERSAO UPDATE_FILE"},
        {"PARAMETROS",
         "DATA_ATUALIZACAO_ESTOQUE SMTP_CONEXAO_SEGURA_TLS SMTP_CONEXAO_SEGURA_SSL "
         "DATA_VENC_CERTIFICADO COPIA_XML_CLIENTE IMPORTA_DAV_AVISO_ESTOQUE INUTILIZAR_NFCE_AUTO "
         "ENVIAR_NFCE_AUTO N_TENTATIVAS_REENVIO ENVIO_TIMEOUT AVISO_BACKUP_CLOSE NFCE_OBSERVACAO "
         "EXIBE_NOTA_VERSAO BASE_ICMS_XML DATA_ATUALIZACAO_CLIENTES SSLTYPE CRYPTLIB HTTPLIB "
         "SSLLIB XMLSIGNLIB SENHA_DESCONTO IMPORTA_USER_AUTO MULTILOJA PROD_QPS "
         "BUSCAR_SEMPRE_CODBARRAS ABRE_BUSCA_PRODUTO_SEMPRE BAIXA_PRODUTO_COMPOSTO_KIT "
         "EST_RESERVA NFCE_SERV_ON LOCAL_XML_CLIENTE CHK_CERT_VELK VERSAO_DF VERSAO_QRCODE "
         "REFORMA_TRIBUTARIA NFCE_TIPO_IMPRESSAO N_TENTANIVAS_REENVIO"},
        {"CAIXA", "NFCE_AVISO_IMPRESSAO NFCE_TIPO_IMPRESSAO NFCE_IMP_RESUMIDA NFCE_IMPRESSORA "
                  "NFCE_IMP_MODELO NFCE_PAPEL_TAMANHO ATIVO NFCE_ABRE_GAVETA_FINAL"},
        {"VENDAS",
         "NFCE_AMBIENTE NFCE_STATUS NFCE_CSTAT NFCE_RETORNO NFCE_CORRIGIDA NFCE_DATA_AUT "
         "NFCE_VERSAO NDAV ARQ_XML EXPORTADO_VELK IP_TERMINAL NOME_TERMINAL NUM_ENVIOS AMBIENTE"},
        {"ITENS_VENDA",
         "NOME_PRO_V REF_V CST_CF_EST_V CST_CF_FORA_V CSOSN_V ICMS_CF_EST_V ICMS_CF_FORA_V "
         "COD_NCM_V CFOP_VENDAS_CF_EST_V CFOP_VENDAS_CF_FORA_V RATEIO_PERCDESC RATEIO_VALORDESC "
         "VALOR_LIQUIDO NSERIE MULTILOJA CST_PIS CST_COFINS CST_IBSCBS CCLASSTRIB CST_IS PIBS "
         "BCIBS VIBS PIBS_REDUCAO VBCIS PERC_IS VIS PCBS BCCBS VCBS PIBSUF VIBSUF PIBSMUN VIBSMUN "
         "PDIF VDIF PDIFUF VDIFUF PDIFMUN VDIFMUN PREDALIQ VREDALIQ PALIQEFET VALIQEFET VDEVTRIB"},
        {"ADMINISTRADORA_CARTAO", "CNPJ"},
        {"PRODUTO",
         "REF DATA_PRO_INI DATA_PRO_FIM COD_PROD_ANP UFCOND_ANP ANP_DESCRICAO ANP_PGLP ANP_PGNN "
         "ANP_PGNI ANP_VR_PARTIDA CST_IBSCBS CCLASSTRIB CST_IS PIBSUF PIBSMUN PIBS_REDUCAO PDIF "
         "PCBS PERC_IS"},
        {"CLIENTE", "ULTIMA_ALTERACAO"},
        {"ESTOQUE", "EST_RESERVA"},
        {"ESTADO", "PIBS PDIFUF"},
        {"ORCAMENTO", "NFCE ACRECDESCONT DESCONTO"},
        {"ITENS_ORCAMENTO", "NSERIE"},
    };
    return lista;
}

// Opens the terminal database once for the whole suite and shares it, with the catalogue read from
// it, among all tests. Nothing is reset between tests, so they must only read: the statements here
// are all SELECTs, and a test that changed data or structure could alter the outcome of those that
// run after it. Questions the catalogue answers go to s_catalogo; triggers, constraints, procedure
// parameters and row counts are asked of the live connection.
class TerminalCatalogo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_banco = new BancoTerminalTeste();
        // The catalogue is read through the connection of the object created just before, so these
        // two steps cannot change places.
        s_catalogo = new Catalogo(LeCatalogo(s_banco->conexao()));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation, so the database outlives what was read from it. If the setup
        // stopped halfway, a pointer that was never assigned is still null and deleting it does
        // nothing. The pointers are not cleared afterwards; a repeated run of the suite assigns
        // them anew in SetUpTestSuite before any test uses them.
        delete s_catalogo;
        delete s_banco;
    }
    // Static because GoogleTest creates a new fixture object for each test, and ordinary members
    // would mean opening the database every time. Held by pointer, the objects come to life in
    // SetUpTestSuite and not during static initialisation, before main.
    static BancoTerminalTeste* s_banco;
    static Catalogo* s_catalogo;
};

// Null until SetUpTestSuite has run, which is what TearDownTestSuite relies on after a failed
// setup.
BancoTerminalTeste* TerminalCatalogo::s_banco = nullptr;
Catalogo* TerminalCatalogo::s_catalogo = nullptr;

// Walks through the groups with EXPECT, not ASSERT, so one run reports the problems of every part
// of the program instead of stopping at the first part that has some.
TEST_F(TerminalCatalogo, ColunasUsadasPeloProgramaExistemComTipoCompativel) {
    for (const Grupo& g : gruposTerminal()) {
        // Returns one text per problem, and an empty list means the group passed. The failure
        // message puts the group's name first and then each problem on an indented line of its
        // own, so it shows which part of the program would suffer.
        const QStringList problemas = ConfereGrupo(*s_catalogo, g);
        EXPECT_TRUE(problemas.isEmpty())
            << g.nome << ":\n  " << problemas.join(QStringLiteral("\n  ")).toStdString();
    }
}

// Gathers whatever is already present, be it column, table or generator, into one list and asserts
// once at the end, so a failure names all the objects concerned together. An entry that turns up
// means that the delivered base and the upgrade disagree about who creates it: either the base was
// built too far ahead, or the list in acrescimosDaAtualizacao is out of date.
TEST_F(TerminalCatalogo, NadaDoQueAAtualizacaoAcrescentaEstaNaBaseEntregue) {
    QStringList presentes;
    // Splits the column string at its spaces. SkipEmptyParts drops the empty pieces that a doubled
    // or trailing space would give, so no key such as "SYSTEM." with nothing after the dot is ever
    // looked up.
    for (const Tabela& t : acrescimosDaAtualizacao())
        for (const QString& c : QString::fromLatin1(t.colunas).split(u' ', Qt::SkipEmptyParts)) {
            // Catalogue keys have the form table, dot, column: the first one tested is
            // SYSTEM.UPDATE_NOW. A key that is not found counts as absent, so a misspelt table or
            // column name in the list passes unnoticed here.
            const QString chave = QString::fromLatin1(t.nome) + u'.' + c;
            if (s_catalogo->colunas.contains(chave))
                presentes << chave;
        }
    // Whole tables are looked up by name alone, in the set of tables and not in the set of
    // columns. Their columns need no listing, since a table that does not exist cannot have any.
    for (const char* tabela :
         {"PRODUTO_COD_BARRAS", "PRODUTO_SERIE", "XML_NFCE", "VENDAS_INUTILIZADAS", "CIDADES",
          "ORCAMENTO_FORMAS_PAGAMENTO", "LOJAS", "LOJAS_ESTOQUE", "LOJAS_CC", "CONFIG_PIX",
          "VENDAS_CLIENTES_AVULSO", "CONTROLE_SINC"})
        if (s_catalogo->tabelas.contains(QString::fromLatin1(tabela)))
            presentes << QString::fromLatin1(tabela);
    // Generators are catalogued apart from tables, so the ones the upgrade adds need a lookup of
    // their own.
    for (const char* gerador : {"GEN_XML_NFCE_ID", "GEN_VENDAS_INUTILIZADAS_ID"})
        if (s_catalogo->geradores.contains(QString::fromLatin1(gerador)))
            presentes << QString::fromLatin1(gerador);
    EXPECT_TRUE(presentes.isEmpty()) << presentes.join(u' ').toStdString();
}

// The domains the upgrade addresses by name, and the columns that use them.
TEST_F(TerminalCatalogo, DominiosQueAAtualizacaoAlteraEstaoNasColunasEsperadas) {
    // One expected column: its key in the catalogue as table, dot, column, followed by the domain
    // name, type, scale and length that must match exactly. Text columns have scale 0 here, and
    // the two numeric ones have length 0.
    struct Caso {
        const char* coluna;
        const char* dominio;
        int tipo;
        int escala;
        int tamanho;
    };
    // In Firebird every column rests on a domain, and one declared with a plain type gets a domain
    // that the engine names itself, RDB$ and a number. Such names depend on the order in which
    // objects were created. Building the base in another order could give MENSAGEM_EMAIL_DANFE a
    // domain other than RDB$806, and an upgrade that alters RDB$806 would then miss the column or
    // change another one. That is why the exact names are pinned here and not just the types.
    const Caso casos[] = {
        {"PARAMETROS.MENSAGEM_EMAIL_DANFE", "RDB$806", 37, 0, 500},
        {"CLIENTE.NOME_CLI", "STRING60", 37, 0, 60},
        {"ITENS_VENDA.QUANT", "RDB$3104", 16, -3, 0},
        {"ITENS_VENDA.VALOR", "RDB$3105", 16, -3, 0},
    };
    for (const Caso& c : casos) {
        // Adds the column name to every failure reported inside the loop body, since the
        // assertions below compare bare values that would not say which case they belong to.
        SCOPED_TRACE(c.coluna);
        const auto it = s_catalogo->colunas.constFind(QString::fromLatin1(c.coluna));
        // ASSERT is needed because the lines below dereference the iterator, which is not allowed
        // at the end position. It leaves the whole test, so the cases after a missing column are
        // not looked at in that run.
        ASSERT_NE(it, s_catalogo->colunas.constEnd());
        EXPECT_EQ(it->dominio, QString::fromLatin1(c.dominio));
        EXPECT_EQ(it->tipo, c.tipo);
        // Firebird keeps an exact numeric as an integer with a negative scale. With -3 there are
        // three decimal places, so a quantity of 1.250 is held as 1250.
        EXPECT_EQ(it->escala, c.escala);
        EXPECT_EQ(it->tamanho, c.tamanho);
    }
    // RAZAO_EMP still has a domain of its own: the upgrade moves it onto STRING60.
    EXPECT_NE(s_catalogo->colunas.value(QStringLiteral("EMPRESA.RAZAO_EMP")).dominio,
              QStringLiteral("STRING60"));
}

// Columns a later step widens are not wider in the delivered database; the
// password column holds a salted hash.
TEST_F(TerminalCatalogo, LargurasDasColunasQueAAtualizacaoMuda) {
    // Bounds for a column's length, both inclusive. A range is used where the exact width does not
    // matter, as long as the column is wide enough for what is stored and not already wider than
    // the upgrade will make it.
    struct Caso {
        const char* coluna;
        int minimo;
        int maximo;
    };
    // The minimums 19 and 5 are the numbers gruposTerminal gives these columns,
    // R04_NOME_CLIENTE:T19 and NOME_USU:T5. The 117 for SENHA_USU is the sum of its parts: 13
    // characters of prefix, 6 digits of iterations, a separator, 32 of salt, a separator and 64 of
    // key. An iteration count of seven digits would need 118, so this minimum has to follow any
    // change in the hash format.
    const Caso casos[] = {
        {"EMPRESA.RAZAO_EMP", 1, 60},
        {"EMPRESA.FANTASIA_EMP", 1, 60},
        {"VENDAS.R04_NOME_CLIENTE", 19, 60},
        {"USUARIO.NOME_USU", 5, 15},
        // "$velk-pbkdf2$" + iterations + "$" + 32 hex digits of salt + "$" + 64
        // hex digits of the derived key.
        {"USUARIO.SENHA_USU", 117, 32765},
    };
    for (const Caso& c : casos) {
        // For a key that is missing, value() gives a default entry instead of failing, so the test
        // goes on to the next column. Each minimum is at least 1, so an entry with length 0 cannot
        // pass.
        const InfoColuna info = s_catalogo->colunas.value(QString::fromLatin1(c.coluna));
        // Two separate checks show on which side the length is off. For NOME_USU, 5 and 15 both
        // pass, 4 fails here and 16 fails on the next line.
        EXPECT_GE(info.tamanho, c.minimo) << c.coluna;
        EXPECT_LE(info.tamanho, c.maximo) << c.coluna;
    }
}

// Checks what the catalogue comparison by column does not cover: triggers and the unique
// constraint through Firebird's system tables, then generators and leftover tables through the
// catalogue. One query object serves both SELECTs, and the second exec discards the first result,
// so the triggers have to be copied out before it.
TEST_F(TerminalCatalogo, ReplicacaoRestricaoDoUsuarioEGeradores) {
    QSqlQuery q(s_banco->conexao());
    // The ten replication triggers, active on their tables.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_INACTIVE "
        "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")));
    QHash<QString, QString> gatilhos;
    while (q.next()) {
        // Zero is the active state. The query is not limited to the expected names, so any user
        // trigger that is switched off fails here, while an additional active one is accepted.
        EXPECT_EQ(q.value(2).toInt(), 0) << q.value(0).toString().toStdString();
        // Trigger names are unique in a database, so no entry overwrites another.
        gatilhos.insert(q.value(0).toString(), q.value(1).toString());
    }
    // Trigger name and the table it must sit on. Two names are easy to confuse:
    // TG_INSERT_SCRIPTS_CAIXAS belongs to SCRIPTS_REPLICA_CAIXA, and TG_INSERT_SCRIPT_CAIXA to
    // CAIXA.
    const std::pair<const char*, const char*> esperados[] = {
        {"TG_INSERT_SCRIPTS_CAIXAS", "SCRIPTS_REPLICA_CAIXA"},
        {"TG_INSERT_SCRIPT_CAIXA", "CAIXA"},
        {"TG_UPDATE_SCRIPT_CAIXA", "CAIXA"},
        {"TG_DELETE_SCRIPT_CAIXA", "CAIXA"},
        {"TG_INSERT_ESTOQUE", "ESTOQUE"},
        {"TG_UPDATE_ESTOQUE", "ESTOQUE"},
        {"TG_DELETE_ESTOQUE", "ESTOQUE"},
        {"TG_INSERT_SCRIPT_PRODUTO", "PRODUTO"},
        {"TG_UPDATE_SCRIPT_PRODUTO", "PRODUTO"},
        {"TG_DELETE_SCRIPT_PRODUTO", "PRODUTO"},
    };
    // A trigger that does not exist yields an empty string from value(), which equals none of the
    // table names. This one comparison therefore catches both a missing trigger and one attached
    // to the wrong table.
    for (const auto& [nome, tabela] : esperados)
        EXPECT_EQ(gatilhos.value(QString::fromLatin1(nome)), QString::fromLatin1(tabela)) << nome;

    // INTEG_900: the uniqueness of the user name that the upgrade replaces.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT TRIM(C.RDB$RELATION_NAME), TRIM(C.RDB$CONSTRAINT_TYPE), TRIM(S.RDB$FIELD_NAME) "
        "FROM RDB$RELATION_CONSTRAINTS C "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
        "WHERE C.RDB$CONSTRAINT_NAME = 'INTEG_900'")));
    // Firebird gives names of the form INTEG_ and a number to constraints declared without one, so
    // this name, like the RDB$ domains, depends on the order of creation. Without a row there is
    // nothing to compare, hence ASSERT. The join gives one row per column of the constraint's
    // index, which is a single row for a constraint on NOME_USU alone.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("USUARIO"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("UNIQUE"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("NOME_USU"));

    // Only the existence of these generators is tested, not the value they have reached.
    for (const char* gerador :
         {"GNT_COD_VENDA", "GNT_COD_ABRE_FECHA_CAIXA", "GNT_COD_MEIOS_PAGAMENTO",
          "GNT_COD_OUTROS_DOCUMENTOS", "GNT_COD_SANGRIAS_ECF", "GNT_COD_SUPRIMENTOS_ECF"})
        EXPECT_TRUE(s_catalogo->geradores.contains(QString::fromLatin1(gerador))) << gerador;
    // No throw-away object of the build is left behind.
    for (const QString& t : s_catalogo->tabelas)
        EXPECT_FALSE(t.startsWith(QStringLiteral("VELK_RESERVA_"))) << t.toStdString();
}

// Compares names, number and order of the parameters of each stored procedure with what is written
// here. A renamed, added, dropped or moved parameter fails, so a change to a procedure has to be
// made in this list and in the code that calls it. Parameter types are not compared.
TEST_F(TerminalCatalogo, ProcedimentosComOsParametrosQueOsChamadoresPassam) {
    // The two lists hold parameter names in declaration order with exactly one space between them,
    // because they are compared as whole strings and never split.
    struct Caso {
        const char* procedimento;
        const char* entradas;
        const char* saidas;
    };
    const Caso casos[] = {
        {"SP_INICIA_VENDA",
         "DATAVEN CODEMP CODCAI DATAHORA CODUSU CUPOM CODCLI CODVEND CODTPV CODFISCAL SERIE NUMERO "
         "CANCELADA CCF CER NFCECANCELADA",
         "CODVEN"},
        {"SP_GRAVA_ITEM_VENDA",
         "CODVEN CODPRO ORDEM DESCONTO CODEMP QUANT VALOR PROMOCAO CODVEND CANCELADO "
         "VENDACANCELADA",
         ""},
        {"SP_INSERT_CONTA_CLIENTE", "DATA HORA CONTA CODCAI CODEMP", "CODIGO"},
        {"SP_JUNTA_CONTAS_CLIENTES", "NEWCOD OLDCOD", ""},
        {"SET_CONTEXTO", "USU EMP APP", ""},
        {"SP_PEGA_IMPOSTO", "CODVEN", "COD_GRP NOME_GRP ALIQUOTA BASE IMPOSTO"},
    };
    QSqlQuery q(s_banco->conexao());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.procedimento);
        // Prepared once per procedure and then run twice with different values. The ORDER BY on
        // the parameter number is essential: without it the rows could come in any order, and the
        // comparison of the joined names would fail at random.
        ASSERT_TRUE(q.prepare(
            QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS "
                           "WHERE RDB$PROCEDURE_NAME = :P AND RDB$PARAMETER_TYPE = :T "
                           "ORDER BY RDB$PARAMETER_NUMBER")));
        // In RDB$PARAMETER_TYPE, 0 marks an input and 1 an output, which is also how the expected
        // list is picked below.
        for (int tipo : {0, 1}) {
            q.bindValue(QStringLiteral(":P"), QString::fromLatin1(c.procedimento));
            q.bindValue(QStringLiteral(":T"), tipo);
            ASSERT_TRUE(q.exec());
            // A new list for each direction, so inputs do not run into outputs.
            QStringList nomes;
            while (q.next())
                nomes << q.value(0).toString();
            // Joins the names for a single comparison: SP_JUNTA_CONTAS_CLIENTES must give "NEWCOD
            // OLDCOD", and "OLDCOD NEWCOD" would fail. Converting to std::string makes EXPECT_EQ
            // compare the text with the literal and not two addresses. A procedure that does not
            // exist returns no rows, and since every case expects at least one input, it fails on
            // the first pass.
            EXPECT_EQ(nomes.join(u' ').toStdString(), tipo == 0 ? c.entradas : c.saidas);
        }
    }
}

// Fixes the contents of the delivered base, where the other tests look at its structure: the build
// number and the rows a new terminal starts with. These are exact values, so delivering another
// build or adding a standard row means changing the numbers here as well.
TEST_F(TerminalCatalogo, EntregueNaVersao1001ComOTerminal1) {
    QSqlQuery q(s_banco->conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT BUILD, DATA FROM SYSTEM")));
    ASSERT_TRUE(q.next());
    // The build number the delivered base must carry. The date is only required to be filled in,
    // whatever its value.
    EXPECT_EQ(q.value(0).toInt(), 1001);
    EXPECT_FALSE(q.value(1).isNull());
    // A second row would make it uncertain which build a reader of SYSTEM gets, so next() has to
    // fail here.
    EXPECT_FALSE(q.next()) << "SYSTEM tem uma linha só";

    // Terminal 1 with its tax and payment indexes, company 1, the default
    // consumer, seller and sale type; no replication waiting.
    const std::pair<const char*, int> contagens[] = {
        {"SELECT COUNT(*) FROM CAIXA WHERE COD_CAI = 1 AND COD_EMP = 1", 1},
        {"SELECT COUNT(*) FROM INDICE_ECF WHERE COD_CAI = 1", 23},
        {"SELECT COUNT(*) FROM INDICE_FORMA_PAGAMENTO WHERE COD_CAIXA = 1", 4},
        {"SELECT COUNT(*) FROM EMPRESA WHERE COD_EMP = 1", 1},
        {"SELECT COUNT(*) FROM PARAMETROS WHERE COD_EMP = 1", 1},
        {"SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = 1", 1},
        {"SELECT COUNT(*) FROM VENDEDOR WHERE COD_VEND = 1", 1},
        {"SELECT COUNT(*) FROM TIPO_VENDA WHERE COD_TPV = 1", 1},
        {"SELECT COUNT(*) FROM FORMAS_PAGAMENTO WHERE TIPO = 'TR'", 1},
        {"SELECT COUNT(*) FROM GRUPO_ICMS", 24},
        {"SELECT COUNT(*) FROM RDB$CONNECTION", 1},
        {"SELECT COUNT(*) FROM SCRIPTS_REPLICA_CAIXA", 0},
        {"SELECT COUNT(*) FROM USUARIO", 0},
    };
    // Runs each count as written and compares its single number. The conditions on code 1 also
    // prove that the row has that very code, which a bare count of the table would not.
    for (const auto& [sql, esperado] : contagens) {
        // A statement that cannot run, for example because a table is missing, ends the test here,
        // while a wrong count is only noted and the remaining ones are still checked.
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        // COUNT(*) returns one row even for an empty table, so this also holds where 0 is
        // expected, as for USUARIO and SCRIPTS_REPLICA_CAIXA.
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), esperado) << sql;
    }
}

} // namespace
