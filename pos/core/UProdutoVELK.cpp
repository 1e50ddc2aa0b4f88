/*
 * Converts a back-office product row into terminal column values without touching a database.
 * MapeiaProdutoVELK reads the fields through CampoVELK, normalises them with the small helpers,
 * derives the tax columns from SITTRIBUTARIA and decides last whether the copy must stop. The
 * operation selects which columns are present and which fallbacks apply. A bad CFOP is kept in the
 * result instead of thrown, so a caller has to look at Parar and call Valida before writing.
 */
#include "UProdutoVELK.h"

#include "Func.h"
#include "UBanco.h"

#include <QDate>
#include <QDateTime>

namespace {

// A missing column and a null value both come out as empty text, which the rules below treat
// alike.
QString Texto(const QSqlRecord& r, const char* nome) {
    return CampoVELK(r, QString::fromLatin1(nome)).toString();
}

QString Primeiros(const QString& texto, int n) {
    return texto.left(n);
}

// Empty text takes the default, and " 5405 " gives 5405. Text made of blanks alone is not empty
// and counts as an error, with 0 as the value. An error already in erro is kept, so the first bad
// text is the one reported.
int CFOP(const QString& texto, int padrao, QString& erro) {
    if (texto.isEmpty())
        return padrao;
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok && erro.isEmpty())
        erro = QStringLiteral("'%1' não é um valor inteiro válido").arg(texto);
    return v;
}

// Null or blank input gives a null of type date, not an empty text, and a date with time loses its
// time.
QVariant Data(const QVariant& v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return QVariant(QMetaType::fromType<QDate>());
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

} // namespace

QVariant CampoVELK(const QSqlRecord& r, const QString& nome) {
    // When a name occurs twice in the row, the first field wins.
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(nome, Qt::CaseInsensitive) == 0)
            return r.value(i);
    return {};
}

QString ValorFixo(const QVariant& v) {
    return ValorMonetario(v).ParaTextoXml(4);
}

int GrupoICMSAliquota(const QString& aliq) {
    // The lookup compares text, not numbers: "18" gives 22, while "18.00" is not in the table and
    // gives 19, the same group as "0".
    static const QHash<QString, int> tabela = {
        {QStringLiteral("0"), 19},     {QStringLiteral("7"), 23},  {QStringLiteral("12"), 24},
        {QStringLiteral("17"), 16},    {QStringLiteral("18"), 22}, {QStringLiteral("20"), 25},
        {QStringLiteral("25"), 21},    {QStringLiteral("4"), 26},  {QStringLiteral("6"), 27},
        {QStringLiteral("10"), 28},    {QStringLiteral("15"), 29}, {QStringLiteral("16"), 30},
        {QStringLiteral("16.87"), 31}, {QStringLiteral("23"), 32}, {QStringLiteral("31"), 33},
        {QStringLiteral("35"), 34},    {QStringLiteral("37"), 35},
    };
    return tabela.value(aliq, 19);
}

QString NCMProduto(const QString& nbm) {
    // A shorter number is neither filled up nor refused: six digits stay six.
    return SomenteNumeros(nbm).left(8).trimmed();
}

QString CESTProduto(const QString& cest, TOperacaoProduto operacao) {
    // The cut to seven characters comes before the digit filter, so the text has to begin with
    // seven plain digits: "2803800" is kept, "280380" gives an empty text.
    const QString digitos = SomenteNumeros(cest.trimmed().left(7));
    if (digitos.size() != 7)
        return QString();
    // Seven zeros count as no CEST, except in the stock job, which keeps them.
    if (digitos == u"0000000" && operacao != TOperacaoProduto::Estoque)
        return QString();
    return digitos;
}

bool EhCodigoProduto(const QString& texto) {
    // Length alone decides, so an empty text or one with letters also passes as a code.
    return texto.trimmed().size() <= 7;
}

TProdutoMapeado MapeiaProdutoVELK(const QSqlRecord& r, TOperacaoProduto op,
                                  bool reformaTributaria) {
    const bool job = op == TOperacaoProduto::Estoque;
    const bool novo = op == TOperacaoProduto::Importacao;
    TProdutoMapeado m;
    auto& c = m.Colunas;

    const QVariant codigo = CampoVELK(r, QStringLiteral("CODIGO"));
    const QString descricao = Texto(r, "DESCRICAO").trimmed();
    // Exactly "SIM" deactivates; a missing column or any other text leaves the product active.
    m.Ativo = Texto(r, "DESATIVA") != u"SIM";

    c[QStringLiteral("COD_PRO")] = codigo;
    c[QStringLiteral("REFERENCIA_PRO")] = CampoVELK(r, QStringLiteral("REFERENCIA"));
    // A refresh leaves these columns out of the map, so it brings no values to put over those the
    // terminal has.
    if (op != TOperacaoProduto::Atualizacao) {
        c[QStringLiteral("COD_LAB")] = 1;
        c[QStringLiteral("COD_SEC")] = 1;
        c[QStringLiteral("CODIGO_SETOR_ESTOQUE")] = 1;
    }
    c[QStringLiteral("VALOR_PRO")] = ValorFixo(CampoVELK(r, QStringLiteral("PVENDA")));
    c[QStringLiteral("PROMOCAO_PRO")] = ValorFixo(CampoVELK(r, QStringLiteral("PRECOPROMOCAO")));
    c[QStringLiteral("DATA_PRO_INI")] = Data(CampoVELK(r, QStringLiteral("DATAPROMO_INI")));
    c[QStringLiteral("DATA_PRO_FIM")] = Data(CampoVELK(r, QStringLiteral("DATAPROMOCAO")));
    c[QStringLiteral("PRECO_PRAZO_PRO")] = ValorFixo(CampoVELK(r, QStringLiteral("PVENDA")));
    c[QStringLiteral("PRECO_CUSTO")] = ValorFixo(CampoVELK(r, QStringLiteral("PCUSTO")));
    c[QStringLiteral("NOME_PRO")] = descricao;
    c[QStringLiteral("DESC_CUPOM")] = Primeiros(descricao, 80);
    c[QStringLiteral("ATIVO_PRO")] = m.Ativo ? QStringLiteral("S") : QStringLiteral("N");
    // An import gives "N" whatever the row says; the other operations need the exact text "True".
    c[QStringLiteral("PRODUTO_PESADO_PRO")] =
        !novo && Texto(r, "ENVIARBALANCA") == u"True" ? QStringLiteral("S") : QStringLiteral("N");
    if (novo) {
        c[QStringLiteral("CONTROLA_ESTOQUE_PRO")] = QStringLiteral("S");
        c[QStringLiteral("COMPLEMENTO_PRO")] = QStringLiteral("N");
        c[QStringLiteral("ST_CONT_EST")] = QStringLiteral("N");
        c[QStringLiteral("CODIGO_TIPO")] = 1;
        c[QStringLiteral("ISENTO_PIS_COFINS_PRO")] = QStringLiteral("S");
        c[QStringLiteral("TIPO_PRODUCAO")] = QStringLiteral("1");
    }
    c[QStringLiteral("COD_PRODUTO_ESTOQUE")] = codigo;
    c[QStringLiteral("CODIGO_BARRA_PRO")] = Primeiros(Texto(r, "CODIGOBARRA").trimmed(), 14);
    c[QStringLiteral("CODIGO_UNIDADE_SAIDA")] = 1;
    c[QStringLiteral("CODIGO_UNIDADE_ENTRADA")] = 1;
    const QString ref = Texto(r, "REF").trimmed();
    c[QStringLiteral("REF")] = ref.isEmpty() ? QStringLiteral("UN") : ref;

    // Tax rules.
    const QString situacao = Texto(r, "SITTRIBUTARIA");
    const QString cst = Texto(r, "CST");
    const QString csosn = Texto(r, "CSOSN").trimmed().left(3);
    // These starting values stand for any situation other than ICMS and SUBTRIBUTARIA; the
    // branches below replace what differs.
    int grupo = 1;
    int padraoDentro = 5102;
    int padraoFora = 6102;
    QString csosnFinal = csosn.isEmpty() ? QStringLiteral("102") : csosn;
    QString cstFinal;
    bool cstVazioPara = false;
    if (situacao == u"ICMS") {
        grupo = GrupoICMSAliquota(Texto(r, "ALIQ"));
        // Outside the job the row's CST is not copied, yet an empty one still stops the product
        // through cstVazioPara.
        cstFinal = job ? cst : QStringLiteral("000");
        cstVazioPara = !job && cst.isEmpty();
    } else if (situacao == u"SUBTRIBUTARIA") {
        // An empty CFOP_DENTROUF becomes 5405, which also passes the substitution check at the
        // end. This branch does not stop on an empty CST.
        padraoDentro = 5405;
        padraoFora = 6403;
        // The job gives 500 even when the row has a CSOSN of its own; the other operations fall
        // back to it when the row has none.
        csosnFinal = job || csosn.isEmpty() ? QStringLiteral("500") : csosn;
        cstFinal = job ? cst : QStringLiteral("500");
    } else {
        cstFinal = novo ? QStringLiteral("000") : cst;
        cstVazioPara = !job && cst.isEmpty();
    }
    // Both calls share ErroConversao, so with two bad texts the message names CFOP_DENTROUF.
    const int cfopDentro = CFOP(Texto(r, "CFOP_DENTROUF"), padraoDentro, m.ErroConversao);
    const int cfopFora = CFOP(Texto(r, "CFOP_FORAUF"), padraoFora, m.ErroConversao);
    c[QStringLiteral("ICMS_CF_EST")] = grupo;
    c[QStringLiteral("CSOSN")] = csosnFinal;
    c[QStringLiteral("CST_CF_EST")] = cstFinal;
    c[QStringLiteral("CST_CF_FORA")] = cstFinal;
    c[QStringLiteral("CFOP_VENDAS_CF_EST")] = cfopDentro;
    c[QStringLiteral("CFOP_VENDAS_CF_FORA")] = cfopFora;

    c[QStringLiteral("COD_NCM")] = NCMProduto(Texto(r, "NBM"));
    c[QStringLiteral("CEST")] = CESTProduto(Texto(r, "CEST"), op);
    const QVariant pisCofins = CampoVELK(r, QStringLiteral("CST_PISCONF_SAI"));
    c[QStringLiteral("CST_PIS")] = pisCofins;
    c[QStringLiteral("CST_COFINS")] = pisCofins;
    c[QStringLiteral("COD_PROD_ANP")] = CampoVELK(r, QStringLiteral("COD_PROD_ANP"));
    c[QStringLiteral("UFCOND_ANP")] = CampoVELK(r, QStringLiteral("UFCOND_ANP"));
    c[QStringLiteral("ANP_DESCRICAO")] = Primeiros(Texto(r, "ANP_DESCRICAO"), 60);
    for (const char* anp : {"ANP_PGLP", "ANP_PGNN", "ANP_PGNI", "ANP_VR_PARTIDA"})
        c[QString::fromLatin1(anp)] = ValorFixo(CampoVELK(r, QString::fromLatin1(anp)));
    c[QStringLiteral("CAMINHO_FOTO_PRO")] = CampoVELK(r, QStringLiteral("IMG_ECOMMERCE"));
    // With the reform switched off these columns are still in the map, as empty texts and
    // "0.0000", so values from an earlier copy do not linger. The job leaves them out altogether.
    if (!job) {
        for (const char* t : {"CST_IBSCBS", "CCLASSTRIB"})
            c[QString::fromLatin1(t)] =
                reformaTributaria ? CampoVELK(r, QString::fromLatin1(t)).toString() : QString();
        for (const char* t : {"PIBSUF", "PIBSMUN", "PIBS_REDUCAO", "PCBS", "PERC_IS", "PDIF"})
            c[QString::fromLatin1(t)] = reformaTributaria
                                            ? ValorFixo(CampoVELK(r, QString::fromLatin1(t)))
                                            : QStringLiteral("0.0000");
        c[QStringLiteral("CST_IS")] = QString();
    }
    c[QStringLiteral("ULTIMA_ALTERACAO")] = CampoVELK(r, QStringLiteral("DATAATUALIZACAO"));

    // Stops, in the order the operations meet them.
    if (!job) {
        // The order matters, because the first case that applies decides about the fiscal-data
        // flag. An empty CST leaves the flag alone even if the NBM is empty too, and a bad CFOP
        // leaves Parar false, so Valida is what rejects that row. A refresh of a substitution
        // product with CFOP 5102 stops and clears the flag.
        if (cstVazioPara) {
            m.Parar = true;
        } else if (!m.ErroConversao.isEmpty()) {
            // The write fails with the conversion error.
        } else if (op == TOperacaoProduto::Atualizacao && situacao == u"SUBTRIBUTARIA" &&
                   cfopDentro != 5403 && cfopDentro != 5405) {
            m.Parar = true;
            m.LimpaDadosFiscais = true;
        } else if (Texto(r, "NBM").trimmed().isEmpty()) {
            m.Parar = true;
            m.LimpaDadosFiscais = true;
        }
    }
    return m;
}
