// The upgrade chain on real databases: a delivered terminal database climbs
// to build 1271 with the schema the program expects, a later start runs only
// what is missing, and a statement that fails for another reason than work
// already done stops the chain at its step.
#include "URestruturaBanco.h"
#include "Catalogo.h"
#include "Func.h"
#include "MundoAtualizacao.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDialog.h"
#include "USenhaHash.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

// Firebird type codes.
enum : int {
    Integer = 8,
    Date = 12,
    Time = 13,
    Char = 14,
    // A numeric column is stored as this integer type with a negative scale: numeric with 4
    // decimals is type 16 with scale -4, which is what the word N4 is checked against.
    BigInt = 16,
    Double = 27,
    Timestamp = 35,
    Varchar = 37,
    Blob = 261
};

// "COLUNA:TIPO" words with exact types: I integer, DP double precision, D date,
// H time, DH timestamp, Vn varchar(n), Cn char(n), Nn numeric of n decimals,
// M text blob, B binary blob.
QString Confere(const InfoColuna& c, const QString& tipo) {
    // Text types must match in length too, taken from the digits after the first letter: "V200"
    // asks for type 37 with length 200.
    const auto texto = [&](int codigo) {
        return c.tipo == codigo && c.tamanho == tipo.mid(1).toInt();
    };
    // Stays false unless a branch matches, so a misspelt type word in the schema table is reported
    // as a mismatch and does not pass unnoticed.
    bool ok = false;
    // Whole words are compared before first letters, and no whole word begins with V, C or N, so
    // the order of the branches cannot change the answer.
    if (tipo == u"I")
        ok = c.tipo == Integer && c.escala == 0;
    else if (tipo == u"DP")
        ok = c.tipo == Double;
    else if (tipo == u"D")
        ok = c.tipo == Date;
    else if (tipo == u"H")
        ok = c.tipo == Time;
    else if (tipo == u"DH")
        ok = c.tipo == Timestamp;
    else if (tipo == u"M")
        ok = c.tipo == Blob && c.subtipo == 1;
    else if (tipo == u"B")
        ok = c.tipo == Blob && c.subtipo == 0;
    else if (tipo.startsWith(u'V'))
        ok = texto(Varchar);
    else if (tipo.startsWith(u'C'))
        ok = texto(Char);
    else if (tipo.startsWith(u'N'))
        ok = c.tipo == BigInt && c.escala == -tipo.mid(1).toInt();
    // An empty text means the column is as expected; the caller tests for emptiness and puts the
    // column's name before any other answer.
    return ok ? QString()
              : QStringLiteral("esperado %1, encontrado tipo %2 subtipo %3 escala %4 tamanho %5")
                    .arg(tipo)
                    .arg(c.tipo)
                    .arg(c.subtipo)
                    .arg(c.escala)
                    .arg(c.tamanho);
}

// One table of the expected schema. When completa is false the list names just the columns the
// chain is responsible for, and further columns in the real table are accepted.
struct TabelaEsperada {
    const char* nome;
    // Words split by blanks, each a column name, a colon and a type word that Confere understands.
    const char* colunas;
    bool completa; // the table holds exactly these columns
};

// The schema the chain leaves: the columns it adds or changes, and the tables
// it creates with all their columns.
const TabelaEsperada Esquema1271[] = {
    {"SYSTEM", "BUILD:I DATA:DH UPDATE_NOW:V1 UPDATE_NOVA_VERSAO:I UPDATE_FILE:V200", true},
    {"PARAMETROS",
     "DATA_ATUALIZACAO_ESTOQUE:DH SMTP_CONEXAO_SEGURA_TLS:C1 SMTP_CONEXAO_SEGURA_SSL:C1 "
     "DATA_VENC_CERTIFICADO:D COPIA_XML_CLIENTE:C1 IMPORTA_DAV_AVISO_ESTOQUE:C1 "
     "INUTILIZAR_NFCE_AUTO:C1 ENVIAR_NFCE_AUTO:C1 N_TENTATIVAS_REENVIO:I ENVIO_TIMEOUT:I "
     "AVISO_BACKUP_CLOSE:C1 NFCE_OBSERVACAO:V500 EXIBE_NOTA_VERSAO:C1 BASE_ICMS_XML:C1 "
     "DATA_ATUALIZACAO_CLIENTES:DH SSLTYPE:I CRYPTLIB:I HTTPLIB:I SSLLIB:I XMLSIGNLIB:I "
     "SENHA_DESCONTO:C1 IMPORTA_USER_AUTO:C1 MULTILOJA:C1 PROD_QPS:C1 BUSCAR_SEMPRE_CODBARRAS:C1 "
     "ABRE_BUSCA_PRODUTO_SEMPRE:C1 BAIXA_PRODUTO_COMPOSTO_KIT:C1 EST_RESERVA:C1 NFCE_SERV_ON:C1 "
     "LOCAL_XML_CLIENTE:V255 CHK_CERT_VELK:C1 VERSAO_DF:I VERSAO_QRCODE:I REFORMA_TRIBUTARIA:C1",
     false},
    {"CAIXA",
     "NFCE_AVISO_IMPRESSAO:V1 NFCE_TIPO_IMPRESSAO:V10 NFCE_IMP_RESUMIDA:V1 NFCE_IMPRESSORA:V100 "
     "NFCE_IMP_MODELO:I NFCE_PAPEL_TAMANHO:V5 ATIVO:C1 NFCE_ABRE_GAVETA_FINAL:V1",
     false},
    {"EMPRESA", "RAZAO_EMP:V60 FANTASIA_EMP:V60", false},
    {"VENDAS",
     "NFCE_AMBIENTE:V14 NFCE_STATUS:V20 NFCE_CSTAT:I NFCE_RETORNO:V500 NFCE_CORRIGIDA:V1 "
     "NFCE_DATA_AUT:DH NFCE_VERSAO:V10 NDAV:I ARQ_XML:M EXPORTADO_VELK:C1 IP_TERMINAL:V60 "
     "NOME_TERMINAL:V60 NUM_ENVIOS:I R04_NOME_CLIENTE:V60",
     false},
    {"ITENS_VENDA",
     "QUANT:N4 VALOR:N4 NOME_PRO_V:V80 REF_V:V5 CST_CF_EST_V:C3 CST_CF_FORA_V:C3 CSOSN_V:V3 "
     "ICMS_CF_EST_V:I ICMS_CF_FORA_V:I COD_NCM_V:V8 CFOP_VENDAS_CF_EST_V:I "
     "CFOP_VENDAS_CF_FORA_V:I RATEIO_PERCDESC:N4 RATEIO_VALORDESC:N2 VALOR_LIQUIDO:N2 NSERIE:V40 "
     "MULTILOJA:I CST_PIS:C3 CST_COFINS:C3 CST_IBSCBS:V20 CCLASSTRIB:V20 CST_IS:V20 PIBS:DP "
     "BCIBS:DP VIBS:DP PIBS_REDUCAO:DP VBCIS:DP PERC_IS:DP VIS:DP PCBS:DP BCCBS:DP VCBS:DP "
     "PIBSUF:DP VIBSUF:DP PIBSMUN:DP VIBSMUN:DP PDIF:DP VDIF:DP PDIFUF:DP VDIFUF:DP PDIFMUN:DP "
     "VDIFMUN:DP PREDALIQ:DP VREDALIQ:DP PALIQEFET:DP VALIQEFET:DP VDEVTRIB:DP",
     false},
    {"ADMINISTRADORA_CARTAO", "CNPJ:V18", false},
    {"PRODUTO",
     "REF:V5 DATA_PRO_INI:D DATA_PRO_FIM:D ULTIMA_ALTERACAO:DH COD_PROD_ANP:V9 UFCOND_ANP:V2 "
     "ANP_DESCRICAO:V60 ANP_PGLP:DP ANP_PGNN:DP ANP_PGNI:DP ANP_VR_PARTIDA:DP CST_IBSCBS:V20 "
     "CCLASSTRIB:V20 CST_IS:V20 PIBSUF:DP PIBSMUN:DP PIBS_REDUCAO:DP PDIF:DP PCBS:DP PERC_IS:DP",
     false},
    {"CLIENTE", "ULTIMA_ALTERACAO:DH", false},
    // The password column keeps the width of the salted hash.
    {"USUARIO", "NOME_USU:V15 SENHA_USU:V128", false},
    {"ESTOQUE", "EST_RESERVA:DP", false},
    {"ESTADO", "PIBS:DP PDIFUF:DP", false},
    {"ORCAMENTO", "NFCE:I ACRECDESCONT:V1 DESCONTO:DP", false},
    {"ITENS_ORCAMENTO", "NSERIE:V40", false},
    {"NCM", "COD_EMP:I NCM:V10 EX:I TIPO:I", false},
    {"PRODUTO_COD_BARRAS", "NREG:I COD_PRO:I COD_BARRA:V30", true},
    {"PRODUTO_SERIE", "ID:I COD_PRO:I NSERIE:V40 NFCE:I DATA_VENDA:DH", true},
    {"XML_NFCE", "ID:I NUMERO:I CNPJ_CPF_DEST:V25 CAIXA:I DATA_AUT:DH CHAVE:V100 ARQ_XML:M", true},
    {"VENDAS_INUTILIZADAS",
     "ID:I NFCE_NUM_INI:I NFCE_NUM_FIN:I DATA_AUT:DH CHAVE_NFCE:V100 NFCE_STATUS:V20 "
     "NFCE_RETORNO:V500 NFCE_VERSAO:V10",
     true},
    {"CIDADES",
     "NREG:I IBGE_CODIGO_UF:I IBGE_CODIGO_CIDADE:I NOMECIDADE:V30 SIGLA:V2 NOME_UF:V50 PIBS:DP "
     "PDIFMUN:DP",
     true},
    {"ORCAMENTO_FORMAS_PAGAMENTO",
     "CODIGO:I DAV:I ID_CONTROLE:I ID_CONDPGTO:I DESCRICAO:V60 VALOR:DP", true},
    {"LOJAS", "CODIGO:I NOME:V100", true},
    {"LOJAS_ESTOQUE", "CODIGO:I COD_LOJA:I COD_PRO:I ESTOQUE:DP", true},
    {"LOJAS_CC",
     "CODIGO:I COD_LOJA:I COD_PRO:I DESCRICAO:V64 QUANT:DP DATA:D HORA:H TIPO:V2 HISTORICO:B "
     "EXP_VELK:C1",
     true},
    {"CONFIG_PIX",
     "ID:I PIX_PSP:V30 AMBIENTE:V30 TIMEOUT:I AUTENTICACAO_MANUAL:V10 COBRANCA_EXPIRAR:I "
     "PROXY_HOST:V50 PROXY_PORTA:V10 PROXY_USER:V20 PROXY_PASS:V20 LOG_ARQUIVO:V255 LOG_NIVEL:I "
     "BANCO_CHAVEPIX:V100 BANCO_TIPO_CHAVE:V20 BANCO_CLIENTID:V100 BANCO_CLIENTSECRET:V100 "
     "BANCO_DEVELAPPKEY:V100 BANCO_ARQ_CHAVEPRIVADA:V100 BANCO_ARQ_CERTIFICADO:V100 "
     "RECEBEDOR_NOME:V100 RECEBEDOR_CEP:V20 RECEBEDOR_CIDADE:V50 RECEBEDOR_UF:V2 "
     "ARQUIVO_CERT_PFX:V255 SENHA_CERT:V50",
     true},
    {"VENDAS_CLIENTES_AVULSO",
     "COD_VEN:I CNPJ_CLI:V18 NOME_CLI:V60 ENDRES_CLI:V50 NUMRES_CLI:V10 CODIGO_IBGE:I "
     "CIDRES_CLI:V30 BAIRES_CLI:V30 ESTRES_CLI:C2 CEPRES_CLI:C9 ULTIMA_ALTERACAO:DH",
     true},
    {"CONTROLE_SINC", "ULTIMA_SINC_EXCLUSAO:DH", true},
};

// Compares a catalogue with Esquema1271 and returns one line per difference, empty when all agree.
// It goes on after a difference, so a single failed run shows the whole list.
QStringList ProblemasEsquema(const Catalogo& cat) {
    QStringList problemas;
    for (const TabelaEsperada& t : Esquema1271) {
        const QString tabela = QString::fromLatin1(t.nome);
        // A missing table gives one line; without the jump each of its columns would be reported
        // as well.
        if (!cat.tabelas.contains(tabela)) {
            problemas << tabela + QStringLiteral(": tabela não existe");
            continue;
        }
        const QStringList palavras = QString::fromLatin1(t.colunas).split(u' ', Qt::SkipEmptyParts);
        for (const QString& palavra : palavras) {
            // The catalogue keys its columns as table, point, column: the word "BUILD:I" of SYSTEM
            // is looked up as "SYSTEM.BUILD".
            const QString chave = tabela + u'.' + palavra.section(u':', 0, 0);
            const auto it = cat.colunas.constFind(chave);
            if (it == cat.colunas.constEnd())
                problemas << chave + QStringLiteral(": coluna não existe");
            else if (const QString erro = Confere(*it, palavra.section(u':', 1)); !erro.isEmpty())
                problemas << chave + QStringLiteral(": ") + erro;
        }
        // For a complete table the number of columns must agree as well, which catches columns
        // that are there but not in the list. SYSTEM has five words, so a sixth column is a
        // difference even when the five are right.
        if (t.completa) {
            int colunas = 0;
            for (auto it = cat.colunas.constBegin(); it != cat.colunas.constEnd(); ++it)
                colunas += it.key().startsWith(tabela + u'.');
            if (colunas != palavras.size())
                problemas << tabela + QStringLiteral(": %1 colunas, esperadas %2")
                                          .arg(colunas)
                                          .arg(palavras.size());
        }
    }
    // Columns that live only between two steps.
    for (const char* coluna : {"PARAMETROS.NFCE_TIPO_IMPRESSAO", "PARAMETROS.N_TENTANIVAS_REENVIO",
                               "VENDAS.AMBIENTE", "VENDAS.NFCE_RETORNO_TEXTO"})
        if (cat.colunas.contains(QString::fromLatin1(coluna)))
            problemas << QString::fromLatin1(coluna) + QStringLiteral(": não devia existir");
    // Generators are checked by name alone, not by their current value.
    for (const char* gerador : {"GEN_XML_NFCE_ID", "GEN_VENDAS_INUTILIZADAS_ID"})
        if (!cat.geradores.contains(QString::fromLatin1(gerador)))
            problemas << QString::fromLatin1(gerador) + QStringLiteral(": gerador não existe");
    // The named domains the chain addresses, with their new form.
    const std::tuple<const char*, const char*, int> dominios[] = {
        {"VENDAS.NFCE_RETORNO", "RDB$806", 0},
        {"EMPRESA.RAZAO_EMP", "STRING60", 0},
        {"ITENS_VENDA.QUANT", "RDB$3104", -4},
        {"ITENS_VENDA.VALOR", "RDB$3105", -4}};
    for (const auto& [coluna, dominio, escala] : dominios) {
        // value() gives a default entry when the column is missing, and its domain name then fails
        // the comparison, so no separate test for existence is needed.
        const InfoColuna c = cat.colunas.value(QString::fromLatin1(coluna));
        if (c.dominio != QString::fromLatin1(dominio) || c.escala != escala)
            problemas << QString::fromLatin1(coluna) +
                             QStringLiteral(": domínio %1 escala %2").arg(c.dominio).arg(c.escala);
    }
    return problemas;
}

// The path is joined without a separator, so this relies on the program folder ending in one. The
// relative path uses forward slashes.
QString Arquivo(const QString& relativo) {
    return velk::PastaPrograma() + relativo;
}

// Creates the missing folders first, because opening a file for writing does not make them. The
// ASSERT here leaves this helper alone; the calling test goes on with the failure recorded.
void Cria(const QString& relativo, const QByteArray& conteudo = "x") {
    const QString caminho = Arquivo(relativo);
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << caminho.toStdString();
    f.write(conteudo);
}

// Puts the sample tax table into the IBPT folder under the given name, so one sample can play the
// table of any state and release.
void CopiaTabelaIBPT(const QString& nome) {
    QDir().mkpath(Arquivo(QStringLiteral("IBPT")));
    // QFile::copy does not overwrite, so a table left under the same name has to go first.
    QFile::remove(Arquivo(QStringLiteral("IBPT/") + nome));
    ASSERT_TRUE(QFile::copy(PastaDados() + QStringLiteral("/impostos-aproximados-amostra.csv"),
                            Arquivo(QStringLiteral("IBPT/") + nome)));
}

// What a terminal of an older release may hold: sales with and without an
// access key, a rejection about the change amount, a product whose barcode
// codes were typed with points.
const char* DadosAntigos = R"(
INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, TOTAL_VEN, CANCELADA_VEN,
  NFCE_NUM, CHAVE_NFCE, NFCE_PROTOCOLO, NFCE_CANCELADA, OFFLINE, CEST, R04_NOME_CLIENTE)
VALUES (1, '2017-05-02', '2017-05-02 10:00:00', 1, 1, 10, 0, 1,
  '31170511222333000181650010000000011000000011', '131170000000001', 'N', 0, '28.038.00',
  'Cliente : JOSE');
INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, TOTAL_VEN, CANCELADA_VEN,
  NFCE_NUM, CHAVE_NFCE, NFCE_CANCELADA, OFFLINE)
VALUES (2, '2017-05-02', '2017-05-02 11:00:00', 1, 1, 20, 0, NULL, NULL, 'N', 0);
INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, TOTAL_VEN, CANCELADA_VEN,
  NFCE_NUM, CHAVE_NFCE, NFCE_CANCELADA, OFFLINE)
VALUES (3, '2017-05-03', '2017-05-03 09:00:00', 1, 1, 30, 0, 3,
  '31170511222333000181650010000000031000000031', 'N', 0);
INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, CANCELADO)
VALUES (1, 1, 1, 1, 1.5, 6.667, 0);
INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, CANCELADO)
VALUES (2, 1, 1, 1, 2, 10, 0);
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (2, 1, 20);
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (3, 1, 50);
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (3, 2, 20);
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (3, 4, 30);
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (3, 6, 5);
INSERT INTO CLIENTE (COD_CLI, NOME_CLI, CNPJ_CLI) VALUES (900, 'PROVISORIO', '111.111.111-11');
INSERT INTO CLIENTE (COD_CLI, NOME_CLI, CNPJ_CLI) VALUES (901, 'PROVISORIO 2', '111.111.111.11');
INSERT INTO CLIENTE (COD_CLI, NOME_CLI, CNPJ_CLI) VALUES (902, 'REAL', '529.982.247-25');
UPDATE PRODUTO SET COD_NCM = '2203.00.00', CEST = '03.021.00' WHERE COD_PRO = 1;
UPDATE PRODUTO SET CEST = '0302100' WHERE COD_PRO = 2;
UPDATE PRODUTO SET COD_NCM = '2202100012', CEST = '0302' WHERE COD_PRO = 3;
)";

} // namespace

// A delivered database climbs the whole chain: the schema is the program's,
// the build is 1271, the data of an older release are carried over, and the
// back office gets what the terminal needs.
TEST(RestruturaBanco, CadeiaCompletaDeixaOEsquemaDaVersao1271) {
    teste::MundoAtualizacao mundo;
    // A local path without server (the data modules are already connected).
    TDM::GravaIni(ConfIni::Caminho(), QStringLiteral("ConfiguracaoLocal"),
                  QStringLiteral("CaminhoBancoServer"),
                  QStringLiteral("C:\\VELKFRENTE\\Database\\FRENTE.FDB"));
    // The old rows go in before the chain runs, since the data steps act on what they find. Sale 1
    // has a key and a protocol and must end as "Autorizada"; sale 3 has a key but no protocol and
    // must end as "Rejeitada"; sale 2 has no key and must disappear, leaving two of the three.
    mundo.sql(QString::fromLatin1(DadosAntigos));
    // Each file stands for one thing the chain does to the program folder: the program under Skin,
    // the old report and the leftover in Temp are to be deleted, the two pictures moved to the
    // shop's own skin, and the old XML moved into the folder of its company.
    Cria(QStringLiteral("Skin/VELK_NFCe.exe"));
    Cria(QStringLiteral("Skin/Fundo.jpg"));
    Cria(QStringLiteral("Skin/tef.jpg"));
    Cria(QStringLiteral("Report/DANFeNFCe_.fr3"));
    Cria(QStringLiteral("Temp/sobra.tmp"));
    Cria(QStringLiteral("NFCe/Transmitidas/antiga-nfe.xml"));
    Cria(QStringLiteral("NFCe/Transmitidas/_Limpar.bat"), "rm -rf /\n");
    CopiaTabelaIBPT(QStringLiteral("TabelaIBPTaxMG26.1.L.csv"));
    // A table of an earlier release beside the current one: after the run 25.2.A must be gone and
    // 26.1.L still there.
    Cria(QStringLiteral("IBPT/TabelaIBPTaxMG25.2.A.csv"));
    mundo.sql(QStringLiteral("UPDATE EMPRESA SET EST_EMP = 'MG';"));

    // The argument is the build the run starts from. In the tests below it matches what
    // SYSTEM.BUILD holds at that moment.
    const auto cadeia = mundo.roda(1001);

    // Zero means that no step stopped the chain; otherwise this is the number of the step that
    // failed, and its error text goes with the failure.
    EXPECT_EQ(cadeia->EtapaInterrompida, 0) << cadeia->ErroInterrupcao.toStdString();
    // The outcome is also left in a global: "S" after a complete run, "E" after a step that
    // failed.
    EXPECT_EQ(AtualizaBanco, QStringLiteral("S"));
    EXPECT_EQ(mundo.build(), 1271);
    EXPECT_GT(cadeia->TotalPassos, 400);
    // The total, the highest progress value and the number of advances must all agree, so the
    // progress bar ends exactly full: no step is left uncounted and none is counted twice.
    EXPECT_EQ(mundo.maximoProgresso, cadeia->TotalPassos);
    EXPECT_EQ(mundo.avancos, cadeia->TotalPassos);

    const Catalogo cat = LeCatalogo(mundo.terminal().conexao());
    const QStringList problemas = ProblemasEsquema(cat);
    EXPECT_TRUE(problemas.isEmpty()) << problemas.join(QStringLiteral("\n")).toStdString();

    // The quick stand-in of the start-up tests adds nothing the chain does not
    // leave, with the same types.
    {
        // Two more databases serve the comparison: this one with the column scripts applied, and a
        // plain one below. What differs between them is what the scripts add or change.
        BancoTerminalTeste atalho(
            false, {PastaDados() + QStringLiteral("/terminal-colunas-da-partida.sql"),
                    PastaDados() + QStringLiteral("/terminal-colunas-da-sincronia.sql")});
        const Catalogo base = LeCatalogo(BancoTerminalTeste().conexao());
        const Catalogo rapido = LeCatalogo(atalho.conexao());
        for (auto it = rapido.colunas.constBegin(); it != rapido.colunas.constEnd(); ++it) {
            const InfoColuna b = base.colunas.value(it.key());
            // Columns the plain database already has with the same type, length and scale say
            // nothing about the scripts and are passed over. contains() is asked as well, because
            // value() gives a default entry for an unknown column.
            if (base.colunas.contains(it.key()) && b.tipo == it->tipo && b.tamanho == it->tamanho &&
                b.escala == it->escala)
                continue;
            // Whatever is left came from the scripts and must match the column the full chain
            // produced. A failure here means that a script and the chain have drifted apart.
            const InfoColuna c = cat.colunas.value(it.key());
            EXPECT_TRUE(c.tipo == it->tipo && c.tamanho == it->tamanho && c.escala == it->escala)
                << it.key().toStdString();
        }
    }

    // Seed rows and values the chain gives.
    const std::pair<const char*, QVariant> valores[] = {
        {"SELECT COUNT(*) FROM ADMINISTRADORA_CARTAO", 4},
        {"SELECT COUNT(*) FROM BANDEIRAS_CARTAO WHERE CODIGO_TEF = 2", 8},
        {"SELECT DESCRICAO FROM FORMAS_PAGAMENTO WHERE CODIGO = 3", "CARTAO DEBITO"},
        {"SELECT DESCRICAO FROM FORMAS_PAGAMENTO WHERE CODIGO = 7", "TROCO VALE"},
        {"SELECT DESCRICAO FROM FORMAS_PAGAMENTO WHERE CODIGO = 5", "PRAZO"},
        {"SELECT TIPO FROM FORMAS_PAGAMENTO WHERE CODIGO = 9", "PX"},
        {"SELECT LIST(INDICE, ',') FROM (SELECT INDICE FROM INDICE_FORMA_PAGAMENTO "
         "WHERE COD_FORMA IN (3, 8, 9, 10) ORDER BY COD_FORMA)",
         "05,18,17,10"},
        {"SELECT COUNT(*) FROM GRUPO_ICMS", 35},
        {"SELECT NOME_GRP FROM GRUPO_ICMS WHERE COD_GRP = 31", "TRIBUTADO ICMS 16,87%"},
        {"SELECT INDICE_R03 FROM INDICE_ECF WHERE COD_GRP = 25", "20T2000"},
        {"SELECT NFCE_TIPO_IMPRESSAO FROM CAIXA", "BOBINA"},
        {"SELECT TRIM(ATIVO) FROM CAIXA WHERE COD_CAI = 1", "S"},
        {"SELECT NFCE_SERIE FROM PARAMETROS", 1},
        {"SELECT SSLTYPE FROM PARAMETROS", 5},
        {"SELECT ENVIO_TIMEOUT FROM PARAMETROS", 10000},
        {"SELECT NFCE_OBSERVACAO FROM PARAMETROS", "VOLTE SEMPRE"},
        {"SELECT SERVIDOR_SMTP FROM PARAMETROS", "smtp.exemplo.com.br"},
        {"SELECT FROM_SMTP FROM PARAMETROS", "nfce@exemplo.com.br"},
        {"SELECT LOCAL_XML_CLIENTE FROM PARAMETROS", "C:\\VELKFRENTE\\XMLs\\AUTORIZADOS"},
        {"SELECT COUNT(*) FROM USUARIO WHERE COD_USU = 9999 AND NOME_USU = 'ADMIN'", 1},
        // The sale without an access key is gone with its items and payments.
        {"SELECT COUNT(*) FROM VENDAS", 2},
        {"SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = 2", 0},
        {"SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = 1", "Autorizada"},
        {"SELECT NFCE_RETORNO FROM VENDAS WHERE COD_VEN = 1", "Autorizado o uso da NF-e"},
        {"SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = 3", "Rejeitada"},
        {"SELECT CEST FROM VENDAS WHERE COD_VEN = 1", "2803800"},
        {"SELECT R04_NOME_CLIENTE FROM VENDAS WHERE COD_VEN = 1", "JOSE"},
        {"SELECT CAST(QUANT AS VARCHAR(20)) FROM ITENS_VENDA WHERE COD_VEN = 1", "1.5000"},
        {"SELECT CAST(VALOR AS VARCHAR(20)) FROM ITENS_VENDA WHERE COD_VEN = 1", "6.6670"},
        {"SELECT COD_NCM_V FROM ITENS_VENDA WHERE COD_VEN = 1", "22030000"},
        {"SELECT COUNT(*) FROM CLIENTE WHERE CNPJ_CLI IS NULL AND COD_CLI IN (900, 901)", 2},
        {"SELECT CNPJ_CLI FROM CLIENTE WHERE COD_CLI = 902", "529.982.247-25"},
        {"SELECT COD_NCM FROM PRODUTO WHERE COD_PRO = 1", "22030000"},
        {"SELECT COD_NCM FROM PRODUTO WHERE COD_PRO = 3", "22021000"},
        {"SELECT COALESCE(CEST, 'nulo') FROM PRODUTO WHERE COD_PRO = 1", "nulo"},
        {"SELECT CEST FROM PRODUTO WHERE COD_PRO = 2", "0302100"},
        {"SELECT COALESCE(CEST, 'nulo') FROM PRODUTO WHERE COD_PRO = 3", "nulo"},
        {"SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'TG_' "
         "AND RDB$TRIGGER_INACTIVE = 1",
         10},
        {"SELECT SIGLA || ' ' || NOME_UF FROM CIDADES WHERE IBGE_CODIGO_CIDADE = 3106200",
         "MG MINAS GERAIS"},
        {"SELECT COUNT(*) FROM NCM WHERE NCM = '01012100' AND EX = 0 AND TIPO = 0", 1},
        {"SELECT COUNT(*) FROM NCM", 330},
    };
    // Both sides are compared as text, so the integer type the driver returns for a COUNT does not
    // matter. Some traces: VALOR 6.667 reads "6.6670" once the column has four decimals; NCM
    // "2202100012" is cut to "22021000"; the sale's CEST "28.038.00" loses its points, while a
    // product's "03.021.00" becomes null, as does the short "0302".
    for (const auto& [sql, esperado] : valores)
        EXPECT_EQ(mundo.valor(QString::fromLatin1(sql)).toString(), esperado.toString()) << sql;

    // The administrator's password is the configured hash, the mail password
    // is kept scrambled.
    EXPECT_TRUE(ConfereSenha(
        QStringLiteral("redefinida"),
        mundo.valor(QStringLiteral("SELECT SENHA_USU FROM USUARIO WHERE COD_USU = 9999"))
            .toString()));
    const QString senhaSmtp =
        mundo.valor(QStringLiteral("SELECT SENHA_SMTP FROM PARAMETROS")).toString();
    // The two checks need each other: the stored text must differ from the clear password, and it
    // must also turn back into it, so that mail still works after the upgrade.
    EXPECT_NE(senhaSmtp, teste::SenhaMailTeste);
    EXPECT_EQ(DesembaralhaSenha(senhaSmtp), teste::SenhaMailTeste);

    // Back office: the NFC-e columns of MOV and the stock-average flag.
    EXPECT_EQ(
        mundo
            .valorRetaguarda(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                            "RDB$RELATION_NAME = 'MOV' AND RDB$FIELD_NAME IN "
                                            "('NFCE_NUM', 'NFCE_STATUS', 'NFCE_DATA', 'SELECAO')"))
            .toInt(),
        4);
    EXPECT_EQ(mundo
                  .valorRetaguarda(QStringLiteral("SELECT STATUS FROM CONFTELA WHERE SIGLA = "
                                                  "'NFCE_BAIXAREST_MEDIO'"))
                  .toString(),
              QStringLiteral("NAO"));

    // Files of the program folder.
    EXPECT_FALSE(QFile::exists(Arquivo(QStringLiteral("Skin/VELK_NFCe.exe"))));
    EXPECT_FALSE(QFile::exists(Arquivo(QStringLiteral("Report/DANFeNFCe_.fr3"))));
    EXPECT_FALSE(QFile::exists(Arquivo(QStringLiteral("Temp/sobra.tmp"))));
    // The pictures were created at the top of Skin, so finding them here shows that the chain
    // moved the shop's own pictures out of the way of the standard skin.
    EXPECT_TRUE(QFile::exists(Arquivo(QStringLiteral("Skin/personalizado/Fundo.jpg"))));
    EXPECT_TRUE(QFile::exists(Arquivo(QStringLiteral("Skin/personalizado/tef.jpg"))));
    EXPECT_TRUE(QDir(Arquivo(QStringLiteral("XMLs/AUTORIZADOS"))).exists());
    EXPECT_TRUE(QDir(Arquivo(QStringLiteral("NFCe/_Importar"))).exists());
    EXPECT_TRUE(QFile::exists(Arquivo(QStringLiteral("IBPT/TabelaIBPTaxMG26.1.L.csv"))));
    EXPECT_FALSE(QFile::exists(Arquivo(QStringLiteral("IBPT/TabelaIBPTaxMG25.2.A.csv"))));
    // The company's number names its folder under NFCe, so it is read from the database and not
    // written out here. Trimming removes any padding blanks, which would give another path.
    const QString cnpj =
        mundo.valor(QStringLiteral("SELECT TRIM(CNPJ_EMP) FROM EMPRESA")).toString();
    // An empty number would turn the path below into the place where the old file was created, and
    // the check could then pass without any move. Hence an ASSERT and not an EXPECT.
    ASSERT_FALSE(cnpj.isEmpty());
    EXPECT_TRUE(QFile::exists(
        Arquivo(QStringLiteral("NFCe/Transmitidas/") + cnpj + QStringLiteral("/antiga-nfe.xml"))));
    EXPECT_TRUE(QDir(Arquivo(QStringLiteral("NFCe/Canceladas/") + cnpj)).exists());

    // CONF.INI: skin, multi-company switch, the drive path given its server.
    const QString conf = ConfIni::Caminho();
    EXPECT_EQ(TDM::LeIni(conf, QStringLiteral("ConfiguracaoLocal"), QStringLiteral("SKIN")),
              QStringLiteral("padrao"));
    EXPECT_EQ(
        TDM::LeIni(conf, QStringLiteral("ConfiguracaoLocal"), QStringLiteral("DESATIVAR_MULTEMP")),
        QStringLiteral("N"));
    EXPECT_EQ(TDM::LeIni(conf, QStringLiteral("OUTROS"), QStringLiteral("XML_MOV_CNPJ")),
              QStringLiteral("S"));
    EXPECT_EQ(
        TDM::LeIni(conf, QStringLiteral("ConfiguracaoLocal"), QStringLiteral("CaminhoBancoServer")),
        QStringLiteral("127.0.0.1:C:\\VELKFRENTE\\Database\\FRENTE.FDB"));
}

namespace {

// Everything a run could change: the catalogue, the triggers' state and
// every row of the tables the late steps touch.
QString Retrato(teste::MundoAtualizacao& mundo) {
    // Builds one text from the whole state, so that two moments can be compared with a single
    // equality. A new late step that touches another table needs a query here, or its changes will
    // not show.
    const Catalogo cat = LeCatalogo(mundo.terminal().conexao());
    QStringList linhas;
    // Each column goes in with its type, subtype, scale, length and domain, so a changed column
    // shows as well as a new or dropped one.
    for (auto it = cat.colunas.constBegin(); it != cat.colunas.constEnd(); ++it)
        linhas << it.key() + QStringLiteral(" %1 %2 %3 %4 %5")
                                 .arg(it->tipo)
                                 .arg(it->subtipo)
                                 .arg(it->escala)
                                 .arg(it->tamanho)
                                 .arg(it->dominio);
    linhas << cat.tabelas << cat.geradores;
    // LIST folds all the rows of a table into one value. Joining a null to a text gives null in
    // SQL and LIST passes over it, so the COUNT beside the NCM rows still shows a row that LIST
    // leaves out. The date in SYSTEM is included, so merely recording the same build again would
    // show.
    for (const char* sql :
         {"SELECT LIST(BUILD || ' ' || DATA) FROM SYSTEM",
          "SELECT LIST(TRIM(RDB$TRIGGER_NAME) || RDB$TRIGGER_INACTIVE) FROM RDB$TRIGGERS "
          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
          "SELECT COUNT(*) || ' ' || LIST(NCM || EX || TIPO || DESCRICAO || NACIONAL) FROM NCM",
          "SELECT LIST(SSLTYPE || ' ' || NFCE_SERIE || PROD_QPS) FROM PARAMETROS",
          "SELECT LIST(NOME_GRP) FROM GRUPO_ICMS", "SELECT COUNT(*) FROM FORMAS_PAGAMENTO"})
        linhas << mundo.valor(QString::fromLatin1(sql)).toString();
    // Sorted so that the order in which the catalogue hands out its entries cannot make two equal
    // states look different.
    linhas.sort();
    return linhas.join(u'\n');
}

} // namespace

// A database at 1255 runs only the steps above it; a run at 1271 changes nothing.
TEST(RestruturaBanco, De1255RodaSoAsEtapasSeguintesEDepoisNadaMuda) {
    teste::MundoAtualizacao mundo(false);
    CopiaTabelaIBPT(QStringLiteral("TabelaIBPTaxMG26.1.L.csv"));
    // The first run brings the database to the final schema. Lowering the build afterwards changes
    // just the recorded number, so the second run meets steps whose work is already in place and
    // must pass over it.
    ASSERT_EQ(mundo.roda(1001)->EtapaInterrompida, 0);
    ASSERT_EQ(mundo.build(), 1271);

    // Back at 1255, with values that earlier steps would overwrite.
    mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1255;\n"
                             "UPDATE PARAMETROS SET SSLTYPE = 7;\n"
                             "UPDATE GRUPO_ICMS SET NOME_GRP = 'MEU GRUPO' WHERE COD_GRP = 16;\n"
                             "DELETE FROM NCM WHERE NCM = '01012100';\n"));
    const auto cadeia = mundo.roda(1255);
    EXPECT_EQ(cadeia->EtapaInterrompida, 0) << cadeia->ErroInterrupcao.toStdString();
    // 1256: two statements; 1264, 1265: one each; 1266, 1271: one data step
    // each; five recordings.
    EXPECT_EQ(cadeia->TotalPassos, 11);
    EXPECT_EQ(mundo.build(), 1271);
    // A run from 1001 leaves SSLTYPE at 5, as the first test checks, so the 7 surviving proves
    // that the steps up to 1255 were not run again. The renamed group below proves the same for
    // the ICMS groups.
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT SSLTYPE FROM PARAMETROS")).toInt(), 7);
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT NOME_GRP FROM GRUPO_ICMS WHERE COD_GRP = 16"))
                  .toString(),
              QStringLiteral("MEU GRUPO"));
    // The row deleted above is back, so the data steps after 1255 really did load the table again.
    EXPECT_EQ(
        mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM WHERE NCM = '01012100'")).toInt(), 1);

    // Taken after the second run, when the build is 1271 and nothing should be left to do.
    const QString antes = Retrato(mundo);
    const auto outra = mundo.roda(1271);
    // With no step above 1271 the total is zero, and the build is not recorded again either.
    EXPECT_EQ(outra->TotalPassos, 0);
    EXPECT_EQ(Retrato(mundo), antes);
}

// A tax-estimate table cut short by a bad download: the short line is left
// out, the rest is loaded and the chain reaches its last build.
TEST(RestruturaBanco, TabelaIBPTComLinhaCurtaChegaA1271) {
    teste::MundoAtualizacao mundo(false);
    CopiaTabelaIBPT(QStringLiteral("TabelaIBPTaxMG26.1.L.csv"));
    const QString arquivo = Arquivo(QStringLiteral("IBPT/TabelaIBPTaxMG26.1.L.csv"));
    QFile tabela(arquivo);
    ASSERT_TRUE(tabela.open(QIODevice::ReadOnly));
    QList<QByteArray> linhas = tabela.readAll().split('\n');
    // The same QFile is opened again for writing below, and opening a file that is still open
    // fails.
    tabela.close();
    // Goes in as the third line, between good ones, so the loader has to carry on after it. It has
    // a code and two empty fields, far fewer than a full line.
    linhas.insert(2, "01012900;;");
    ASSERT_TRUE(tabela.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tabela.write(linhas.join('\n'));
    tabela.close();
    // The build is written by hand, not climbed to, so this run tests the steps above 1266 alone.
    mundo.sql(
        QStringLiteral("UPDATE SYSTEM SET BUILD = 1266;\nUPDATE EMPRESA SET EST_EMP = 'MG';"));

    const auto cadeia = mundo.roda(1266);
    EXPECT_EQ(cadeia->EtapaInterrompida, 0) << cadeia->ErroInterrupcao.toStdString();
    EXPECT_EQ(mundo.build(), 1271);
    // 330 is also the count the complete sample gives in the first test, so the short line added
    // no row and cost none of the others.
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM")).toInt(), 330);
}

// A statement that fails for another reason than work already done stops the
// chain at its step: the build stays at the step before and the error is shown.
TEST(RestruturaBanco, ErroDeOutraNaturezaParaACadeiaNaEtapa) {
    teste::MundoAtualizacao mundo(false);
    // The column is committed before the INSERT because Firebird lets later statements use a new
    // column only once the change is committed. The row is what makes the later type change fail;
    // on an empty table it could go through.
    mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1026;\n"
                             "ALTER TABLE CLIENTE ADD ULTIMA_ALTERACAO VARCHAR(5);\n"
                             "COMMIT;\n"
                             "INSERT INTO CLIENTE (COD_CLI, NOME_CLI, ULTIMA_ALTERACAO) "
                             "VALUES (77, 'X', 'ontem');\n"));
    // Step 1032 adds the column (already there: passed over); step 1043
    // cannot make a text holding "ontem" a timestamp.
    RoteiroModal roteiro;
    QString texto;
    // The answer is prepared before the run because the error box is modal: roda() would not
    // return until someone closed it. The text is copied out of the label before accept(), while
    // the window still exists.
    roteiro.espera(QStringLiteral("VELK NFC-e ") + VersaoBanco, [&texto](QDialog& janela) {
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            texto = men->text();
        janela.accept();
    });
    const auto cadeia = mundo.roda(1026);

    // From 1026 the chain passes the existing column at 1032, records 1039 and fails at 1043. Step
    // numbers have gaps, so the build that remains is the last one recorded, not 1043 less one.
    EXPECT_EQ(cadeia->EtapaInterrompida, 1043);
    EXPECT_EQ(mundo.build(), 1039);
    EXPECT_EQ(AtualizaBanco, QStringLiteral("E"));
    // The box names the step that failed, and the database's own error follows after the two line
    // breaks.
    EXPECT_TRUE(texto.startsWith(
        QStringLiteral("Não foi possível atualizar o banco de dados (etapa 1043).\r\r")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(cadeia->ErroInterrupcao.left(20)));
    // Nothing after the failing statement ran.
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                        "RDB$RELATION_NAME = 'VENDAS' AND "
                                        "RDB$FIELD_NAME = 'NFCE_VERSAO'"))
                  .toInt(),
              0);
}

// A back-office step that finds no back office ends the program with the
// connection message, and its build is not recorded.
TEST(RestruturaBanco, SemRetaguardaAEtapaEncerraOPrograma) {
    teste::MundoAtualizacao mundo(false, QString(), false);
    // With 1111 recorded, the next step is 1112, the number that appears in the title of the
    // expected box.
    mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1111;\n"));
    // The run ends the process, so it takes place in a child process, and the expected text is
    // matched against what the child prints to its error output. The brackets are escaped because
    // the text is a regular expression.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            mundo.roda(1111);
        },
        testing::ExitedWithCode(0),
        "\\[Sem conexão com VELK - 1112\\] Não foi possível conectar ao VELK!\r\r"
        "Verifique se o SERVIDOR do VELK esta ligado.\r"
        "Verifique se configurações do CONF.INI da NFC-e estão corretas.\r\rTente novamente!");
    // The statements before the back-office data step ran; the build did not move.
    EXPECT_EQ(mundo.build(), 1111);
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                        "RDB$RELATION_NAME = 'ORCAMENTO_FORMAS_PAGAMENTO'"))
                  .toInt(),
              1);
}

// Step 1046 fills the authorisation time of sales whose NFC-e file sits in the
// company's transmitted-NFC-e folder; a sale without its file keeps none.
TEST(RestruturaBanco, Etapa1046LeADataDeAutorizacaoDoXml) {
    teste::MundoAtualizacao mundo(false);
    // Climbs to the end first, so that the columns the test fills and reads exist. The second run
    // then starts at 1045 and goes over all the later steps again, and it too must finish without
    // a stop.
    ASSERT_EQ(mundo.roda(1001)->EtapaInterrompida, 0);

    // Digits 3 to 6 of the key, 2003, are year and month, which is why the file goes into the
    // folder 202003. The issuer's number inside the key, 23285089000185, is not the company's: the
    // folder above the month follows CNPJ_EMP.
    const QString chave = QStringLiteral("41200323285089000185650010000013051817822496");
    // A folder other than the usual one under NFCe. It is written to PARAMETROS below, so the step
    // finds the file only if it reads the folder from there.
    const QString pasta = qEnvironmentVariable("VELK_ROOT") + QStringLiteral("/transmitidas");
    const QString cnpj = QStringLiteral("11222333000181");
    const QString mes = pasta + u'/' + cnpj + QStringLiteral("/202003");
    ASSERT_TRUE(QDir().mkpath(mes));
    ASSERT_TRUE(QFile::copy(PastaDados() + QStringLiteral("/nfe/nfce_offline_with_retevento.xml"),
                            mes + u'/' + chave + QStringLiteral("-nfe.xml")));

    // Sale 901 gets the key of the copied file. Sale 902 gets the same key with its last four
    // digits, 2496, turned into 0000, so no file bears its name. One arg() call with three texts
    // fills the places in a single pass, so a percent sign in the path would not be taken for
    // another place.
    mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1045;\n"
                             "UPDATE EMPRESA SET CNPJ_EMP = '11222333000181';\n"
                             "UPDATE PARAMETROS SET NFCE_PASTA_TRANSMITIDAS = '%1';\n"
                             "INSERT INTO VENDAS (COD_VEN, DATA_VEN, CHAVE_NFCE) "
                             "VALUES (901, '2020-03-11', '%2');\n"
                             "INSERT INTO VENDAS (COD_VEN, DATA_VEN, CHAVE_NFCE) "
                             "VALUES (902, '2020-03-11', '%3');\n")
                  .arg(pasta, chave, QString(chave).replace(40, 4, QStringLiteral("0000"))));
    ASSERT_EQ(mundo.roda(1045)->EtapaInterrompida, 0);

    // DATA_VEN was given without a time of day, so 15:32:20 can only have come from the file.
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT NFCE_DATA_AUT FROM VENDAS WHERE COD_VEN = 901"))
                  .toDateTime()
                  .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              QStringLiteral("2020-03-11 15:32:20"));
    // A missing file is no error: the run above ended without a stop, and the sale simply keeps a
    // null time.
    EXPECT_TRUE(mundo.valor(QStringLiteral("SELECT NFCE_DATA_AUT FROM VENDAS WHERE COD_VEN = 902"))
                    .isNull());
}
