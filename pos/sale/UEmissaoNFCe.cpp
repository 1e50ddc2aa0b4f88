// EmiteNFCe of the fiscal command layer (declared in UECF.h): the NFC-e of a
// stored sale, from the rows of VENDAS and ITENS_VENDA to the answer of the
// tax authority written back into the sale.
#include "UECF.h"

#include "Func.h"
#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECFBanco.h"
#include "UFimVenda.h"
#include "UFisChaveAcesso.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoImpostos.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "UModal.h"
#include "UPagamentosEfetuados.h"
#include "URateioDesconto.h"
#include "URegrasNFCe.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"

#include <QDateTime>
#include <QHash>
#include <QInputDialog>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>
#include <stdexcept>
#include <vector>

using velk::Arredondamento;
using velk::Currency;
namespace r = regras_nfce;

namespace {

// The issue in progress refuses a nested call (a message loop run while one of
// its windows is shown).
bool EmissaoEmAndamento = false;

constexpr int MaximoNumeroNFCe = 999999999;

// ---- Values of one call ------------------------------------------------------

struct TEmissao {
    int CodVenda = 0;
    bool Reenvio = false;
    int Numero = 0;
    int Serie = 0;
    bool NumeroSorteado = false; // drawn from the terminal counter in this pass
    bool Retentar = false;       // asks for a new pass
    bool Parar = false;          // the call ends whatever the retry flag says
    int Tentativas = 0;          // connection retries, for the whole call
    bool PagamentosRefeitos = false;
    bool Resultado = false;
    // The number and random code of the previous pass: a retry of the same
    // number keeps its key, so that a send that was in fact authorised is
    // recognised when the authority names it.
    int NumeroAnterior = 0;
    int SerieAnterior = 0;
    int cNFAnterior = 0;
    QStringList ChavesEnviadas; // keys sent in this call
    // Keys of this call whose send ended without a decisive answer after the
    // request may have reached the authority: whatever a later try answers,
    // one of them may stand authorised.
    QStringList ChavesSemResposta;
    // This pass sends the signed document kept on disk, as it was printed.
    bool DocumentoGuardado = false;
    QDate DataGuardado; // the date whose folder holds the kept file
    // The authority refused the kept document: the passes build it anew.
    bool DocumentoRecusado = false;
    // This pass marked its send in the sale (NFCE_ENVIO_EM_CURSO).
    bool EnvioEmCurso = false;
};

// The moment the terminal entered contingency: kept while receipts go
// offline, given up at the next authorisation.
QDateTime EntradaContingencia;

velk::TFisNFe& Componente() {
    return DM->NFCe;
}

velk::NotaFiscal& Nota() {
    return Componente().NotasFiscais().Items(0);
}

velk::TNFe& NFe() {
    return Nota().NFe();
}

QSqlDatabase Banco() {
    return DM->IBDatabase.Banco();
}

// One write step in a transaction of its own (what was left open is committed
// first).
void Grava(const QString& sql, ParametrosSql parametros) {
    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    ExecutaSql(db, sql, parametros);
    t->Commit();
}

// The same, with errors written to the log only.
void GravaSemErro(const QString& sql, ParametrosSql parametros) {
    try {
        Grava(sql, parametros);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("NFC-e: ") + ecf::Texto(e));
    }
}

QString Corta500(const QString& texto) {
    return texto.trimmed().left(500);
}

QString SoDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.isDigit())
            r += c;
    return r;
}

// Digits of infNFe.Id of the document; empty when there is none.
QString ChaveDoDocumento() {
    try {
        if (Componente().NotasFiscais().Count() == 0)
            return {};
        return SoDigitos(NFe().infNFe.ID);
    } catch (...) {
        return {};
    }
}

QString Ambiente() {
    return Componente().Configuracoes().WebServices().Ambiente() == velk::taHomologacao
               ? QStringLiteral("HOMOLOGACAO")
               : QStringLiteral("PRODUCAO");
}

int StatusCodigo() {
    return Componente().WebServices().Enviar().cStat();
}

QString Motivo() {
    return Componente().WebServices().Enviar().xMotivo();
}

QDateTime DataRecebimento() {
    const double d = Componente().WebServices().Enviar().dhRecbto();
    return d > 0 ? velk::DiasParaDataHora(d) : QDateTime();
}

// The receipt time of the answer when it is a real one, else now.
QDateTime HoraDoRecebimento() {
    const QDateTime d = DataRecebimento();
    if (d.isValid() && d > QDateTime(QDate(2018, 1, 1), QTime(0, 0)))
        return d;
    return velk::Agora();
}

QVariant Momento(double dias) {
    return dias > 0 ? QVariant(velk::DiasParaDataHora(dias))
                    : QVariant(QMetaType::fromType<QDateTime>());
}

void Mensagem(const QString& texto, const QString& tipo) {
    MostraMensagem(texto, TituloVELK(), tipo);
}

// Shown only when EmissaoSilenciosa differs from the internet state: with
// internet unless silent, without internet only in a silent issue.
void MensagemSalvoSilencio(const QString& texto, const QString& tipo) {
    if (EmissaoSilenciosa != static_cast<bool>(InternetAtiva))
        Mensagem(texto, tipo);
}

// ---- Common steps -------------------------------------------------------------

// The terminal counter moves past the number just used and past every number
// stored in the series, so that it never falls behind nor skips one.
void AvancaContador() {
    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT NFCE_NUMERO, NFCE_SERIE FROM CAIXA "
                                            "WHERE COD_EMP = :CODEMP AND COD_CAI = :CODCAI"),
                             {{"CODEMP", CodEmpresa}, {"CODCAI", CodCaixa}});
    if (!q.next())
        throw EBancoErro(QStringLiteral("Caixa %1 da empresa %2 não encontrado")
                             .arg(CodCaixa)
                             .arg(CodEmpresa)
                             .toStdString());
    qint64 proximo = std::max(q.value(0).toLongLong(), qint64(0)) + 1;
    int serie = q.value(1).toInt();
    QSqlQuery m = ExecutaSql(db,
                             QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS "
                                            "WHERE COD_EMP = :CODEMP AND NFCE_SERIE = :SERIE"),
                             {{"CODEMP", CodEmpresa}, {"SERIE", serie}});
    if (m.next() && !m.value(0).isNull())
        proximo = std::max(proximo, m.value(0).toLongLong() + 1);
    if (proximo > MaximoNumeroNFCe) {
        proximo = 1;
        ++serie;
    }
    ExecutaSql(
        db,
        QStringLiteral("UPDATE CAIXA SET NFCE_NUMERO = :NUMERO, NFCE_SERIE = :SERIE "
                       "WHERE COD_EMP = :CODEMP AND COD_CAI = :CODCAI"),
        {{"NUMERO", proximo}, {"SERIE", serie}, {"CODEMP", CodEmpresa}, {"CODCAI", CodCaixa}});
    t->Commit();
}

void AvancaContadorSeSorteado(const TEmissao& e) {
    if (e.NumeroSorteado)
        AvancaContador();
}

void GravaContingencia(const TEmissao& e, const QString& status, const QString& retorno) {
    Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE, NFCE_PROTOCOLO = :PROT, "
                         "OFFLINE = 1, NFCE_AMBIENTE = :AMB, NFCE_CSTAT = :CSTAT, "
                         "NFCE_STATUS = :STATUS, NFCE_RETORNO = :RET, NFCE_CORRIGIDA = 'N' "
                         "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
          {{"CHAVE", ChaveDoDocumento()},
           {"PROT", NFe().procNFe.nProt},
           {"AMB", Ambiente()},
           {"CSTAT", StatusCodigo()},
           {"STATUS", status},
           {"RET", Corta500(retorno)},
           {"VENDA", e.CodVenda},
           {"EMP", CodEmpresa}});
}

void GravaSoStatus(const TEmissao& e, const QString& status, const QString& mensagem) {
    Grava(QStringLiteral("UPDATE VENDAS SET NFCE_AMBIENTE = :AMB, NFCE_CSTAT = :CSTAT, "
                         "NFCE_STATUS = :STATUS, NFCE_RETORNO = :RET, NFCE_CORRIGIDA = 'N' "
                         "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
          {{"AMB", Ambiente()},
           {"CSTAT", StatusCodigo()},
           {"STATUS", status},
           {"RET", Corta500(mensagem)},
           {"VENDA", e.CodVenda},
           {"EMP", CodEmpresa}});
}

QString StatusPorCodigo(bool comInutilizada) {
    const int c = StatusCodigo();
    if (comInutilizada && c == 206)
        return QStringLiteral("Inutilizada");
    return c != 0 ? QStringLiteral("Rejeitada") : QStringLiteral("Não enviada");
}

// The sale gives its number back: the counter follows the highest stored
// number and the next pass draws a new one. Errors are passed over.
void Renumera(TEmissao& e) {
    try {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS "
                                                "WHERE COD_EMP = :EMP AND NFCE_SERIE = :SERIE"),
                                 {{"EMP", CodEmpresa}, {"SERIE", e.Serie}});
        const qint64 maior = q.next() ? q.value(0).toLongLong() : 0;
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_NUMERO = :NUMERO "
                                  "WHERE COD_EMP = :EMP AND COD_CAI = :CAI"),
                   {{"NUMERO", maior + 1}, {"EMP", CodEmpresa}, {"CAI", CodCaixa}});
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET NFCE_NUM = NULL "
                                  "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                   {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        t->Commit();
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e: erro ao renumerar a venda %1: ").arg(e.CodVenda) +
                 ecf::Texto(x));
    }
    e.Resultado = false;
    e.Retentar = true;
}

// ---- The document (ide, emit, dest, det, total, pag, infAdic) ------------------

QString Texto(const TLinhasSql& q, const char* campo) {
    return q.value(QString::fromLatin1(campo)).toString();
}

int Inteiro(const QString& texto, const char* campo) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("%1 inválido: \"%2\"")
                                     .arg(QString::fromLatin1(campo), texto)
                                     .toStdString());
    return v;
}

Currency Dinheiro(const TLinhasSql& q, const char* campo) {
    return ValorMonetario(q.value(QString::fromLatin1(campo)));
}

Currency ArredondaPar(Currency v) {
    return v.Arredonda(2, Arredondamento::MeioPar);
}

double ArredondaCentavosPar(double v) {
    return Currency::DeDouble(v).Arredonda(2, Arredondamento::MeioPar).ParaDouble();
}

template <typename TEnder> void EnderecoDaLinha(TEnder& ender, const TLinhasSql& q, bool comFone) {
    ender.xLgr = Texto(q, "ENDRES_CLI");
    ender.nro = Texto(q, "NUMRES_CLI");
    ender.xCpl.clear();
    ender.xBairro = Texto(q, "BAIRES_CLI");
    ender.cMun = q.value(QStringLiteral("CODIGO_IBGE")).toInt();
    ender.xMun = Texto(q, "CIDRES_CLI");
    ender.UF = Texto(q, "ESTRES_CLI");
    ender.CEP = Inteiro(RetiraMascara(Texto(q, "CEPRES_CLI")), "CEP");
    if (comFone && !Texto(q, "TELRES_CLI").trimmed().isEmpty())
        ender.fone = Texto(q, "TELRES_CLI");
    ender.cPais = 1058;
    ender.xPais = QStringLiteral("BRASIL");
}

bool DocumentoProvisorio(const QString& documento) {
    QStringList lista{QStringLiteral("000.000.000-00"), QStringLiteral("999.999.999-99"),
                      QStringLiteral("000.000.000.00"), QStringLiteral("00000000000")};
    const QString cpf = SomenteNumeros(ConfInstalacao::CPFProvisorio());
    if (cpf.size() == 11) {
        const QString base = cpf.left(3) + u'.' + cpf.mid(3, 3) + u'.' + cpf.mid(6, 3);
        lista << base + u'-' + cpf.mid(9) << base + u'.' + cpf.mid(9) << cpf;
    }
    return lista.contains(documento);
}

struct TCabecalho {
    QString NomeCliente;
    QString DocCliente;
    QDateTime DataHoraVenda;
    Currency DescontoGravado;
    Currency TotalGravado;
};

void Destinatario(velk::TNFe& nfe, const TCabecalho& c, int CodVenda) {
    velk::TDest& dest = nfe.Dest;
    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    if (CodClienteVenda != 0) {
        TLinhasSql q = ConsultaSql(db,
                                   QStringLiteral("SELECT C.*, E.EST_EMP FROM CLIENTE C, EMPRESA E "
                                                  "WHERE C.COD_CLI = :CLI AND E.COD_EMP = :EMP"),
                                   {{"CLI", CodClienteVenda}, {"EMP", CodEmpresa}});
        if (!q.next())
            return;
        if (CodClienteVenda != CodClientePadrao) {
            dest.indIEDest = velk::inNaoContribuinte;
            dest.xNome = Texto(q, "NOME_CLI");
            const QString doc = RetiraMascara(Texto(q, "CNPJ_CLI"));
            dest.CNPJCPF = doc == QStringLiteral("00000000000") ? QString() : doc;
            EnderecoDaLinha(dest.EnderDest, q, true);
            return;
        }
        const QString nome = c.NomeCliente.trimmed();
        const QString doc = c.DocCliente.trimmed();
        if (nome.isEmpty() || doc.isEmpty() || DocumentoProvisorio(doc) || !ValidaCPFCNPJ(doc))
            return;
        dest.indIEDest = velk::inNaoContribuinte;
        dest.xNome = c.NomeCliente;
        dest.CNPJCPF = c.DocCliente;
        if (!EnderecoClienteVenda.isEmpty() && !NumeroClienteVenda.isEmpty() &&
            !UFClienteVenda.isEmpty() && IBGEClienteVenda != 0) {
            velk::TEnderDest& en = dest.EnderDest;
            en.xLgr = EnderecoClienteVenda;
            en.nro = NumeroClienteVenda;
            en.xCpl.clear();
            en.xBairro = BairroClienteVenda;
            en.cMun = IBGEClienteVenda;
            en.xMun = CidadeClienteVenda;
            en.UF = UFClienteVenda;
            en.CEP = CEPClienteVenda;
            en.cPais = 1058;
            en.xPais = QStringLiteral("BRASIL");
        } else if (!EnderecoClienteVenda.trimmed().isEmpty() &&
                   !Texto(q, "ENDRES_CLI").trimmed().isEmpty()) {
            EnderecoDaLinha(dest.EnderDest, q, true);
        }
        return;
    }
    TLinhasSql q = ConsultaSql(db,
                               QStringLiteral("SELECT * FROM VENDAS_CLIENTES_AVULSO "
                                              "WHERE COD_VEN = :VENDA"),
                               {{"VENDA", CodVenda}});
    const bool temLinha = q.next();
    if (!ValidaCPFCNPJ(c.DocCliente.trimmed()))
        return;
    dest.indIEDest = velk::inNaoContribuinte;
    dest.xNome = c.NomeCliente;
    dest.CNPJCPF = c.DocCliente;
    if (temLinha && !Texto(q, "ENDRES_CLI").trimmed().isEmpty())
        EnderecoDaLinha(dest.EnderDest, q, false);
}

// The authority's payment type of a form, by its description; store credit
// by the form's own type ("PR") too, whatever the shop or an upgrade called
// it ("PRAZO", "PROMISSORIA", "CREDIARIO").
velk::TpcnFormaPagamento FormaDaDescricao(const QString& d, const QString& tipo,
                                          velk::TtpIntegra& integra, QString& xPag) {
    using namespace velk;
    if (d.contains(u"DINHEIRO"))
        return fpDinheiro;
    if (d.contains(u"CHEQUE"))
        return fpCheque;
    if (d.contains(u"CARTAO")) {
        TpcnFormaPagamento f = fpDinheiro;
        if (d.contains(u"CARTAO CREDITO"))
            f = fpCartaoCredito;
        if (d.contains(u"CARTAO DEBITO"))
            f = fpCartaoDebito;
        if (f != fpDinheiro)
            integra = tiPagNaoIntegrado;
        return f;
    }
    if (tipo == u"PR" || d.contains(u"PRAZO") || d.contains(u"PROMISSORIA"))
        return fpCreditoLoja;
    if (d.contains(u"VALE ALIMENTACAO"))
        return fpValeAlimentacao;
    if (d.contains(u"VALE REFEICAO"))
        return fpValeRefeicao;
    if (d.contains(u"VALE PRESENTE"))
        return fpValePresente;
    if (d.contains(u"VALE COMBUSTIVEL"))
        return fpValeCombustivel;
    if (d.contains(u"BOLETO BANCARIO"))
        return fpBoletoBancario;
    if (d.contains(u"DEPOSITO BANCARIO"))
        return fpDepositoBancario;
    if (d.contains(u"PIX") || d.contains(u"PAGAMENTO INSTANTANEO")) {
        integra = tiPagNaoIntegrado;
        return fpPagamentoInstantaneo;
    }
    if (d.contains(u"PICPAY") || d.contains(u"TRAFERENCIA BANCARIA"))
        return fpTransfBancario;
    if (d.contains(u"PROGRAMA DE FIDELIDADE"))
        return fpProgramaFidelidade;
    if (d.contains(u"SEM PAGAMENTO"))
        return fpSemPagamento;
    xPag = QStringLiteral("CONVENIO");
    return fpOutro;
}

struct TLinhaPagamento {
    Currency Valor;
    QString Descricao;
    QString Tipo; // FORMAS_PAGAMENTO.TIPO of its form
};

// FORMAS_PAGAMENTO.TIPO by form code.
QHash<int, QString> TiposDasFormas() {
    QHash<int, QString> tipos;
    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    TLinhasSql q = ConsultaSql(db, QStringLiteral("SELECT CODIGO, TIPO FROM FORMAS_PAGAMENTO"));
    while (q.next())
        tipos.insert(q.value(QStringLiteral("CODIGO")).toInt(), Texto(q, "TIPO").trimmed());
    t->Commit();
    return tipos;
}

void Pagamentos(velk::TNFe& nfe, const TEmissao& e) {
    std::vector<TLinhaPagamento> linhas;
    // The receipt's change is set here, with its document, and nowhere else:
    // every print of the document shows the change it carries.
    Currency troco;
    if (!e.Reenvio) {
        troco = TrocoFechamento;
        const QHash<int, QString> tipos = TiposDasFormas();
        for (const TPagamentoEfetuado& p : PagamentosEfetuados.Linhas())
            linhas.push_back({p.VALOR, p.DESCRICAO, tipos.value(p.CODFORMA)});
    } else {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TLinhasSql q = ConsultaSql(
            db,
            QStringLiteral(
                "SELECT VF.VALOR, F.TIPO, F.DESCRICAO, "
                "(SELECT FIRST 1 T.VALOR FROM VENDAS_FORMAS_PAGAMENTO T JOIN FORMAS_PAGAMENTO TF "
                "ON TF.CODIGO = T.COD_FORMA WHERE T.COD_VENDA = VF.COD_VENDA AND TF.TIPO = 'TR') "
                "AS TROCO FROM VENDAS_FORMAS_PAGAMENTO VF LEFT JOIN FORMAS_PAGAMENTO F ON "
                "F.CODIGO = VF.COD_FORMA WHERE VF.COD_VENDA = :cod_venda AND "
                "COALESCE(F.TIPO, '') NOT IN ('TR', 'TV')"),
            {{"cod_venda", e.CodVenda}});
        while (q.next()) {
            linhas.push_back(
                {Dinheiro(q, "VALOR"), Texto(q, "DESCRICAO"), Texto(q, "TIPO").trimmed()});
            troco = Dinheiro(q, "TROCO");
        }
        t->Commit();
    }
    // Each payment as paid, and the change apart: the authority wants the
    // payments to exceed the total by exactly the change (an old form took
    // the change off the payments and still wrote it, which it refuses).
    for (const TLinhaPagamento& l : linhas) {
        if (l.Valor <= Currency())
            continue;
        velk::TpagCollectionItem& p = nfe.pag.New();
        p.tPag = FormaDaDescricao(l.Descricao, l.Tipo, p.tpIntegra, p.xPag);
        p.vPag = l.Valor;
    }
    nfe.pag.vTroco = troco;
}

struct TSomas {
    Currency vProd, vDesc, vBC, vICMS, vTotTrib;
    double vIS = 0, vBCIBSCBS = 0, vIBSMun = 0, vIBSUF = 0, vIBS = 0, vCBS = 0, vMono = 0;
};

void Itens(velk::TNFe& nfe, TEmissao& e, const TCabecalho& c, Currency D, TSomas& s) {
    using namespace velk;
    const QString sqlItens = QStringLiteral(
        "SELECT I.COD_PRO, I.ORDEM, I.DESCONTO, I.QUANT, I.VALOR, P.DESC_CUPOM, I.NSERIE, "
        "P.CODIGO_BARRA_PRO, P.COD_NCM, P.CSOSN, P.CEST, P.CFOP_VENDAS_CF_EST, "
        "P.CFOP_VENDAS_CF_FORA, P.ICMS_CF_EST, P.REF AS UNIDADE, I.CST_CF_EST_V, P.CST_PIS, "
        "G.ALIQUOTA_GRP, NCM.NACIONAL, v.DESCONTO_VEN, v.TOTAL_VEN, P.COD_PROD_ANP, "
        "P.UFCOND_ANP, P.ANP_DESCRICAO, P.ANP_PGLP, P.ANP_PGNN, P.ANP_PGNI, P.ANP_VR_PARTIDA, "
        "P.CST_IBSCBS, P.CST_IS, P.CCLASSTRIB, P.PIBSUF, P.PIBSMUN, P.PERC_IS, P.PCBS, P.PDIF, "
        "P.PIBS_REDUCAO FROM ITENS_VENDA I "
        "INNER JOIN VENDAS v ON v.COD_VEN = I.COD_VEN "
        "INNER JOIN PRODUTO P ON P.COD_PRO = I.COD_PRO "
        "INNER JOIN GRUPO_ICMS G ON G.COD_GRP = P.ICMS_CF_EST "
        "LEFT JOIN NCM ON NCM.COD_EMP = I.COD_EMP AND NCM.NCM = P.COD_NCM AND NCM.ex = P.ncm_ex "
        "WHERE I.COD_VEN = :VENDA AND I.COD_EMP = :EMP AND I.CANCELADO = 0 ORDER BY I.ORDEM");

    // The apportionment needs the item list first; on a resend the products
    // are refreshed from the back office before it.
    std::vector<TItemRateio> rateio;
    {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TLinhasSql q = ConsultaSql(db, sqlItens, {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        while (q.next())
            rateio.push_back({q.value(0).toInt(), q.value(1).toInt(), Dinheiro(q, "QUANT"),
                              Dinheiro(q, "VALOR"), Dinheiro(q, "DESCONTO")});
        t->Commit();
    }
    const bool primeiraPassada =
        e.Reenvio ||
        (!rateio.empty() && !D.Divide(Currency::DeInteiro(static_cast<int64_t>(rateio.size())),
                                      Arredondamento::MeioPar)
                                 .EhZero());
    if (primeiraPassada) {
        try {
            DM->Status(QStringLiteral("Atualizando dados dos produtos, aguarde..."));
        } catch (...) {
        }
        if (e.Reenvio)
            for (const TItemRateio& i : rateio)
                AtualizaProdutoVELK(QString::number(i.COD_PRO), false);
    }
    const Currency G = TotalBrutoRateio(c.TotalGravado, D, TotalVenda);
    const std::vector<TResultadoRateio> partes =
        CalculaRateio(D, G, rateio, TruncarValores, e.Reenvio);
    // The shares of all the items are one unit: a sale is never left with
    // part of its items renumbered.
    {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TGravaRateio grava(db);
        for (std::size_t k = 0; k < rateio.size() && k < partes.size(); ++k)
            grava.Grava(e.CodVenda, rateio[k].ORDEM, partes[k].Numero, rateio[k].COD_PRO,
                        partes[k].RATEIO_PERCDESC, partes[k].RATEIO_VALORDESC,
                        partes[k].VALOR_LIQUIDO);
        t->Commit();
    }
    if (primeiraPassada) {
        try {
            DM->Status(QString());
        } catch (...) {
        }
    }

    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    TLinhasSql q = ConsultaSql(db, sqlItens, {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
    std::size_t n = 0;
    while (q.next()) {
        if (n >= partes.size())
            break;
        const TResultadoRateio& parte = partes[n];
        ++n;
        TDetCollectionItem& det = nfe.Det.New();
        TProd& prod = det.Prod;
        prod.nItem = static_cast<int>(n);
        prod.cProd = Texto(q, "COD_PRO");
        prod.cEAN = QStringLiteral("SEM GTIN");
        prod.cEANTrib = QStringLiteral("SEM GTIN");
        const QString serieItem = Texto(q, "NSERIE").trimmed();
        prod.xProd = Texto(q, "DESC_CUPOM");
        if (!serieItem.isEmpty())
            prod.xProd += QStringLiteral(" - NS: ") + serieItem;
        const QString ncm = Texto(q, "COD_NCM");
        prod.NCM = (ncm.trimmed().isEmpty() ? QStringLiteral("99999999") : SomenteNumeros(ncm))
                       .rightJustified(8, u'0', true);
        prod.CEST = Texto(q, "CEST").trimmed().rightJustified(7, u'0', true);
        prod.EXTIPI.clear();
        prod.CFOP = Texto(q, "CFOP_VENDAS_CF_EST").trimmed();
        const QString unidade = Texto(q, "UNIDADE").trimmed();
        prod.uCom = unidade.isEmpty() ? QStringLiteral("UN") : unidade;
        prod.uTrib = prod.uCom;
        prod.qCom = Dinheiro(q, "QUANT");
        prod.qTrib = prod.qCom;
        prod.vUnCom = Dinheiro(q, "VALOR").ParaDouble();
        prod.vUnTrib = prod.vUnCom;
        prod.vProd = parte.vProd;
        prod.vDesc = parte.vDesc;
        s.vProd += parte.vProd;
        s.vDesc += parte.vDesc;
        if (ReformaTributaria) {
            prod.indBemMovelUsado = tieNenhum;
            det.vItem = parte.vProd;
        }
        prod.vFrete = {};
        prod.vSeg = {};

        TImposto& imp = det.Imposto;
        const Currency nacional = Dinheiro(q, "NACIONAL");
        imp.vTotTrib = ArredondaPar(nacional.Multiplica(parte.vProd, Arredondamento::MeioPar)
                                        .Divide(Currency::DeInteiro(100), Arredondamento::MeioPar));
        s.vTotTrib = ArredondaPar(s.vTotTrib + imp.vTotTrib);

        TICMS& icms = imp.ICMS;
        const QString grupo = Texto(q, "ICMS_CF_EST");
        const QString cstVenda = Texto(q, "CST_CF_EST_V");
        const auto CstEOrigem = [&] {
            icms.CST = CodigoParaCSTIcmsEstrito(grupo.mid(1, 2));
            icms.orig = CodigoParaOrigemMercadoriaEstrito(cstVenda.left(1));
        };
        if (nfe.Emit.CRT != crtSimplesNacional) {
            icms.CSOSN = CodigoParaCSOSNIcmsEstrito(Texto(q, "CSOSN").trimmed());
            CstEOrigem();
            icms.modBC = dbiValorOperacao;
            icms.vBC = parte.vProd;
            icms.pICMS = Dinheiro(q, "ALIQUOTA_GRP");
            icms.vICMS = icms.vBC.Multiplica(icms.pICMS, Arredondamento::MeioPar)
                             .Divide(Currency::DeInteiro(100), Arredondamento::MeioPar);
            icms.pRedBC = {};
            icms.modBCST = dbisMargemValorAgregado;
            s.vBC += icms.vBC;
            s.vICMS += icms.vICMS;
        } else if (prod.CFOP != QStringLiteral("5403") && prod.CFOP != QStringLiteral("5405") &&
                   BaseICMSXML) {
            icms.CSOSN = csosn900;
            CstEOrigem();
            icms.vBC = parte.vProd;
            s.vBC += icms.vBC;
        } else {
            icms.CSOSN = CodigoParaCSOSNIcmsEstrito(Texto(q, "CSOSN").trimmed());
            icms.orig = CodigoParaOrigemMercadoriaEstrito(cstVenda.left(1));
        }
        if (OrigemMercadoriaParaCodigo(icms.orig).isEmpty())
            icms.orig = oeNacional;

        if (Texto(q, "CST_PIS").trimmed() == QStringLiteral("04")) {
            imp.PIS.CST = pis04;
            imp.COFINS.CST = cof04;
        }

        if (ReformaTributaria) {
            double B = (parte.vProd - parte.vDesc).ParaDouble();
            if (B < 0)
                B = 0;
            const double percIS = q.value(QStringLiteral("PERC_IS")).toDouble();
            if (percIS > 0) {
                TgIS& is = imp.ISel;
                is.CSTIS = Texto(q, "CST_IS");
                is.cClassTribIS = Texto(q, "CCLASSTRIB");
                is.vBCIS = B;
                is.pIS = percIS;
                is.uTrib = prod.uTrib;
                is.qTrib = prod.qTrib.ParaDouble();
                is.vIS = B * percIS / 100;
                s.vIS = ArredondaCentavosPar(s.vIS + is.vIS);
            }
            TIBSCBS& ib = imp.IBSCBS;
            ib.CST = CodigoParaCSTIBSCBSEstrito(Texto(q, "CST_IBSCBS").trimmed());
            ib.cClassTrib = Texto(q, "CCLASSTRIB");
            if (ib.CST == cst620) {
                ib.gIBSCBSMono.gMonoPadrao.qBCMono = prod.qTrib.ParaDouble();
                s.vMono = ArredondaCentavosPar(s.vMono + parte.vProd.ParaDouble());
            } else {
                const double pDif = q.value(QStringLiteral("PDIF")).toDouble();
                const double pRed = q.value(QStringLiteral("PIBS_REDUCAO")).toDouble();
                TgIBSCBS& g = ib.gIBSCBS;
                g.vBC = B;
                g.gIBSMun.pIBSMun = q.value(QStringLiteral("PIBSMUN")).toDouble();
                g.gIBSMun.vIBSMun = B * g.gIBSMun.pIBSMun / 100;
                g.gIBSUF.pIBSUF = q.value(QStringLiteral("PIBSUF")).toDouble();
                g.gIBSUF.vIBSUF = B * g.gIBSUF.pIBSUF / 100;
                g.vIBS = g.gIBSMun.vIBSMun + g.gIBSUF.vIBSUF;
                g.gCBS.pCBS = q.value(QStringLiteral("PCBS")).toDouble();
                g.gCBS.vCBS = B * g.gCBS.pCBS / 100;
                if (pDif > 0) {
                    g.gIBSMun.gDif.pDif = pDif;
                    g.gIBSMun.gDif.vDif = B * pDif / 100;
                    g.gCBS.gDif.pDif = pDif;
                    g.gCBS.gDif.vDif = B * pDif / 100;
                }
                if (pRed > 0) {
                    g.gIBSMun.gRed.pRedAliq = pRed;
                    g.gCBS.gRed.pRedAliq = pRed;
                }
                s.vBCIBSCBS = ArredondaCentavosPar(s.vBCIBSCBS + B);
                s.vIBSMun = ArredondaCentavosPar(s.vIBSMun + g.gIBSMun.vIBSMun);
                s.vIBSUF = ArredondaCentavosPar(s.vIBSUF + g.gIBSUF.vIBSUF);
                s.vIBS = ArredondaCentavosPar(s.vIBS + g.vIBS);
                s.vCBS = ArredondaCentavosPar(s.vCBS + g.gCBS.vCBS);
            }
        }

        const QString anp = Texto(q, "COD_PROD_ANP").trimmed();
        if ((prod.CFOP == QStringLiteral("5656") || prod.CFOP == QStringLiteral("5657") ||
             prod.CFOP == QStringLiteral("5920")) &&
            !anp.isEmpty()) {
            prod.comb.cProdANP = Inteiro(anp, "COD_PROD_ANP");
            prod.comb.descANP = Texto(q, "ANP_DESCRICAO");
            prod.comb.pGLP = Dinheiro(q, "ANP_PGLP");
            prod.comb.pGNn = Dinheiro(q, "ANP_PGNN");
            prod.comb.pGNi = Dinheiro(q, "ANP_PGNI");
            prod.comb.vPart = Dinheiro(q, "ANP_VR_PARTIDA");
            prod.comb.UFcons = Texto(q, "UFCOND_ANP");
        }
    }
    t->Commit();
}

void MontaDocumento(TEmissao& e) {
    using namespace velk;
    const bool recuperacao = !ArquivoXMLRecuperar.isEmpty();
    TCabecalho c;
    {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TLinhasSql q = ConsultaSql(db,
                                   QStringLiteral("SELECT * FROM VENDAS WHERE COD_VEN = :VENDA AND "
                                                  "COD_EMP = :EMP"),
                                   {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        if (!q.next())
            throw std::runtime_error(
                QStringLiteral("Venda %1 não encontrada").arg(e.CodVenda).toStdString());
        CodClienteVenda = q.value(QStringLiteral("COD_CLI")).toInt();
        c.NomeCliente = RetiraTexto(Texto(q, "R04_NOME_CLIENTE"), QStringLiteral("Cliente : "))
                            .trimmed()
                            .left(60);
        c.DocCliente = Texto(q, "R04_CNPJ_CLIENTE");
        c.DataHoraVenda = q.value(QStringLiteral("DATA_HORA_VEN")).toDateTime();
        c.DescontoGravado = Dinheiro(q, "DESCONTO_VEN");
        c.TotalGravado = Dinheiro(q, "TOTAL_VEN");
        const QVariant num = q.value(QStringLiteral("NFCE_NUM"));
        const int serie = q.value(QStringLiteral("NFCE_SERIE")).toInt();
        t->Commit();
        if (!num.isNull() && !num.toString().trimmed().isEmpty()) {
            e.Numero = num.toInt();
            e.Serie = serie;
        } else {
            DM->NovoNumeroNFCe(e.Numero, e.Serie, false);
            e.NumeroSorteado = true;
            // Its receipt is owed from here: printed at the closing or, if
            // the program ends first, at the next start once authorised.
            Grava(QStringLiteral("UPDATE VENDAS SET NFCE_NUM = :NUM, NFCE_SERIE = :SERIE, "
                                 "OFFLINE = 0, NFCE_IMPRESSA = 'N' WHERE COD_VEN = :VENDA AND "
                                 "COD_EMP = :EMP"),
                  {{"NUM", e.Numero},
                   {"SERIE", e.Serie},
                   {"VENDA", e.CodVenda},
                   {"EMP", CodEmpresa}});
        }
    }

    if (CodUsuario == ConfInstalacao::CodUsuarioSuporte() && RecuperaXML) {
        try {
            QInputDialog pergunta;
            pergunta.setWindowTitle(QStringLiteral("Núm. NFC-e"));
            pergunta.setLabelText(QStringLiteral("Informe o número da NFC-e a ser recriada"));
            pergunta.setInputMode(QInputDialog::TextInput);
            const bool ok = velk::ExecModal(pergunta) == QDialog::Accepted;
            const QString texto = pergunta.textValue();
            bool inteiro = false;
            const int numero = texto.trimmed().toInt(&inteiro);
            if (ok && !texto.trimmed().isEmpty() && inteiro) {
                Grava(QStringLiteral("UPDATE VENDAS SET NFCE_NUM = :NUM, NFCE_SERIE = :SERIE, "
                                     "OFFLINE = 0 WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                      {{"NUM", numero},
                       {"SERIE", e.Serie},
                       {"VENDA", e.CodVenda},
                       {"EMP", CodEmpresa}});
                e.Numero = numero;
                e.NumeroSorteado = false;
            }
        } catch (...) {
        }
    }

    NotaFiscal& nota = Componente().NotasFiscais().Add();
    TNFe& nfe = nota.NFe();
    TIde& ide = nfe.Ide;

    if (recuperacao) {
        const QString nome = ArquivoXMLRecuperar;
        ide.cNF = nome.left(nome.size() - 9).right(8).toInt();
    } else if (e.Numero == e.NumeroAnterior && e.Serie == e.SerieAnterior && e.cNFAnterior != 0) {
        ide.cNF = e.cNFAnterior;
    } else {
        ide.cNF = GerarCodigoNumerico(e.Numero, 8);
    }
    e.NumeroAnterior = e.Numero;
    e.SerieAnterior = e.Serie;
    e.cNFAnterior = ide.cNF;
    ide.serie = e.Serie;
    ide.natOp = QStringLiteral("VENDA");
    ide.modelo = 65;
    ide.nNF = e.Numero;
    const QDateTime emissao =
        recuperacao && c.DataHoraVenda.isValid() ? c.DataHoraVenda : velk::Agora();
    ide.dEmi = DataHoraParaDias(emissao);
    ide.dSaiEnt = ide.dEmi;
    ide.hSaiEnt = ide.dEmi;
    ide.tpNF = tnSaida;
    {
        const QString nome = ArquivoXMLRecuperar;
        ide.tpEmis = recuperacao && nome.size() >= 18 && nome.at(nome.size() - 18) == u'9'
                         ? teOffLine
                         : teNormal;
    }
    ide.tpAmb = Componente().Configuracoes().WebServices().Ambiente();
    ide.finNFe = fnNormal;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.verProc = VersaoPrograma;
    ide.indPres = pcPresencial;
    ide.indIntermed = iiOperacaoSemIntermediador;

    if (Componente().Configuracoes().WebServices().UF() == QStringLiteral("ES")) {
        Componente().Configuracoes().RespTec().SetIdCSRT(1);
        Componente().Configuracoes().RespTec().SetCSRT(QString());
        const ConfInstalacao::TResponsavelTecnico tec = ConfInstalacao::ResponsavelTecnico();
        nfe.infRespTec.CNPJ = tec.CNPJ;
        nfe.infRespTec.xContato = tec.Contato;
        nfe.infRespTec.email = tec.Email;
        nfe.infRespTec.fone = tec.Fone;
    }

    {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TLinhasSql q = ConsultaSql(db, QStringLiteral("SELECT * FROM EMPRESA WHERE COD_EMP = :EMP"),
                                   {{"EMP", CodEmpresa}});
        if (!q.next())
            throw std::runtime_error(
                QStringLiteral("Empresa %1 não encontrada").arg(CodEmpresa).toStdString());
        ide.cMunFG = q.value(QStringLiteral("CODIGO_MUNICIPIO")).toInt();
        ide.cUF = SiglaUFParaCodigo(Texto(q, "EST_EMP").trimmed());
        TEmit& emitente = nfe.Emit;
        emitente.CNPJCPF = RetiraMascara(Texto(q, "CNPJ_EMP"));
        emitente.IE = RetiraMascara(Texto(q, "INSC_EMP"));
        emitente.xNome = Texto(q, "RAZAO_EMP");
        emitente.xFant = Texto(q, "FANTASIA_EMP");
        emitente.IEST.clear();
        TenderEmit& en = emitente.EnderEmit;
        en.fone = RetiraMascara(Texto(q, "TEL_EMP"));
        en.CEP = Inteiro(RetiraMascara(Texto(q, "CEP_EMP")), "CEP");
        en.xLgr = Texto(q, "END_EMP");
        en.nro = Texto(q, "NUMERO_EMP");
        en.xCpl.clear();
        en.xBairro = Texto(q, "BAI_EMP");
        en.cMun = ide.cMunFG;
        en.xMun = Texto(q, "CID_EMP");
        en.UF = Texto(q, "EST_EMP").trimmed();
        en.cPais = 1058;
        en.xPais = QStringLiteral("BRASIL");
        switch (q.value(QStringLiteral("TIPO_EMP")).toInt()) {
        case 2:
            emitente.CRT = crtSimplesExcessoReceita;
            break;
        case 3:
            emitente.CRT = crtRegimeNormal;
            break;
        case 4:
            emitente.CRT = crtMEI;
            break;
        default:
            emitente.CRT = crtSimplesNacional;
        }
        t->Commit();
    }
    if (ReformaTributaria) {
        ide.tpNFDebito = tdNenhum;
        ide.tpNFCredito = tcNenhum;
        ide.gCompraGov.tpEnteGov = tcgNenhum;
    }

    Currency D = e.Reenvio ? c.DescontoGravado : DescontoFechamento;
    if (D < Currency())
        D = -D;

    if (e.Reenvio && CodClienteVenda != CodClientePadrao) {
        if (BuscaCNPJCliente(CodClienteVenda))
            AtualizaClienteVELK(CodClienteVenda);
        else
            ImportaClienteVELK(CodClienteVenda);
    }

    try {
        Destinatario(nfe, c, e.CodVenda);
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e: destinatário da venda %1 incompleto: ").arg(e.CodVenda) +
                 ecf::Texto(x));
    }

    TSomas s;
    Itens(nfe, e, c, D, s);

    TICMSTot& tot = nfe.Total.ICMSTot;
    if (nfe.Emit.CRT != crtSimplesNacional) {
        tot.vBC = s.vBC;
        tot.vICMS = s.vICMS;
    }
    if (BaseICMSXML) {
        if (s.vBC > Currency())
            tot.vBC = s.vBC;
        if (s.vICMS > Currency())
            tot.vICMS = s.vICMS;
    }
    tot.vTotTrib = ArredondaPar(s.vTotTrib);
    tot.vProd = s.vProd;
    tot.vDesc = s.vDesc;
    tot.vNF = s.vProd - s.vDesc;
    nfe.Total.ISSQNtot = TISSQNtot();
    if (ReformaTributaria) {
        nfe.Total.ISTot.vIS = s.vIS;
        TIBSCBSTot& ib = nfe.Total.IBSCBSTot;
        ib.vBCIBSCBS = s.vBCIBSCBS;
        ib.gIBS.vIBS = s.vIBS;
        ib.gIBS.gIBSUFTot.vIBSUF = s.vIBSUF;
        ib.gIBS.gIBSMunTot.vIBSMun = s.vIBSMun;
        ib.gCBS.vCBS = s.vCBS;
        if (s.vMono > 0) {
            ib.gMono.vIBSMono = 0;
            ib.gMono.vCBSMono = 0;
        }
        nfe.Total.vNFTot = tot.vNF.ParaDouble();
    }
    nfe.Transp.modFrete = mfSemFrete;

    Pagamentos(nfe, e);

    try {
        nfe.InfAdic.infAdFisco.clear();
        TobsContCollectionItem& obs = nfe.InfAdic.obsCont.New();
        obs.xCampo = QStringLiteral("Caixa");
        QString atendente;
        if (CodVendedor == 1 || CodVendedor == ConfInstalacao::CodUsuarioSuporte())
            atendente = QStringLiteral("Atendente: SUPORTE");
        else
            atendente = QStringLiteral("Atendente: %1 - %2").arg(CodVendedor).arg(NomeVendedor);
        obs.xTexto = QStringLiteral("%1").arg(CodCaixa, 3, 10, QChar(u'0')) +
                     QStringLiteral(" - ") + atendente;
        nfe.InfAdic.infCpl = u'|' + ObservacaoNFCe.trimmed();
    } catch (...) {
    }
    nfe.infIntermed.CNPJ.clear();
    nfe.infIntermed.idCadIntTran.clear();
}

// ---- Part of the answer: authorised -------------------------------------------

// A receipt the authority holds as authorised while the sale has not got its
// protocol and XML: the sale stays pending (OFFLINE 1, no protocol) under that
// key with the answer's status, so that the resend job and the manager's
// consultation fetch them. Errors are logged.
void MarcaAguardaAutorizacao(const TEmissao& e, const QString& chave, int cStat,
                             const QString& retorno) {
    try {
        Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE, OFFLINE = 1, "
                             "NFCE_PROTOCOLO = NULL, NFCE_AMBIENTE = :AMB, NFCE_CSTAT = :CSTAT, "
                             "NFCE_RETORNO = :RET WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
              {{"CHAVE", chave},
               {"AMB", Ambiente()},
               {"CSTAT", cStat},
               {"RET", Corta500(retorno)},
               {"VENDA", e.CodVenda},
               {"EMP", CodEmpresa}});
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e da venda %1 (chave %2) autorizada e não registrada: ")
                     .arg(e.CodVenda)
                     .arg(chave) +
                 ecf::Texto(x));
    }
}

// What follows an authorisation never sends the sale to contingency nor asks
// the question of a refused receipt. The answer and the authorised XML are
// stored together: when they cannot be, the sale waits for them as pending.
// `cStat` and `motivo`: the answer that authorised (the send, or the
// consultation of a document the authority already held).
void Autorizada(TEmissao& e, int cStat, const QString& motivo) {
    const velk::TNFe& nfe = NFe();
    const auto Registra = [&](const char* passo, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& x) {
            GravaLog(QStringLiteral("NFC-e da venda %1 autorizada; falha ao %2: ")
                         .arg(e.CodVenda)
                         .arg(QString::fromLatin1(passo)) +
                     ecf::Texto(x));
        }
    };
    bool gravada = false;
    Registra("gravar o retorno e o XML", [&] {
        Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE, OFFLINE = 0, "
                             "NFCE_PROTOCOLO = :PROT, NFCE_AMBIENTE = :AMB, NFCE_CSTAT = :CSTAT, "
                             "NFCE_STATUS = :STATUS, NFCE_RETORNO = :RET, NFCE_DATA_AUT = :DATA, "
                             "TOTAL_VEN = :TOTAL, ARQ_XML = :XML "
                             "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
              {{"CHAVE", nfe.procNFe.chNFe},
               {"PROT", nfe.procNFe.nProt},
               {"AMB", Ambiente()},
               {"CSTAT", cStat},
               {"STATUS", motivo.contains(u"Autorizado") ? QStringLiteral("Autorizada")
                                                         : QStringLiteral("Rejeitada")},
               {"RET", Corta500(motivo)},
               {"DATA", Momento(nfe.procNFe.dhRecbto)},
               {"TOTAL", ecf::Decimal(nfe.Total.ICMSTot.vNF)},
               {"XML", QString::fromUtf8(Nota().XMLOriginal())},
               {"VENDA", e.CodVenda},
               {"EMP", CodEmpresa}});
        gravada = true;
    });
    if (gravada) {
        if (CopiaXMLClienteAtivo)
            Registra("copiar o XML", [&] { DM->CopiaXMLCliente(e.CodVenda); });
    } else {
        MarcaAguardaAutorizacao(
            e, nfe.procNFe.chNFe.isEmpty() ? ChaveDoDocumento() : nfe.procNFe.chNFe, cStat, motivo);
    }
    EntradaContingencia = QDateTime();
    Registra("avançar o número da NFC-e", [&] { AvancaContadorSeSorteado(e); });
    e.Resultado = true;
    e.Parar = SemImpressaoLote;
    // The kept contingency document was printed when it was issued.
    if (!SemImpressaoLote && !e.DocumentoGuardado)
        ImprimirNFCe = true;
}

// ---- Contingency --------------------------------------------------------------

// The authority requires an offline document to say since when the terminal
// is in contingency and why (rejections 556/557 otherwise).
void MarcaContingencia(velk::TNFe& nfe, const QString& motivo) {
    nfe.Ide.tpEmis = velk::teOffLine;
    const QDateTime emissao = velk::DiasParaDataHora(nfe.Ide.dEmi);
    // Never later than the document itself (a clock set back included).
    if (!EntradaContingencia.isValid() || EntradaContingencia > emissao)
        EntradaContingencia = emissao;
    nfe.Ide.dhCont = velk::DataHoraParaDias(EntradaContingencia);
    nfe.Ide.xJust = r::JustificativaContingencia(motivo);
}

void ContingenciaSemEnvio(TEmissao& e) {
    MarcaContingencia(NFe(), QString());
    Componente().NotasFiscais().GerarNFe();
    Componente().NotasFiscais().Assinar();
    Componente().NotasFiscais().Validar();
    GravaContingencia(e, QStringLiteral("Não enviada"), QString());
    AvancaContadorSeSorteado(e);
    ImprimirNFCe = true;
    e.Resultado = true;
    e.Parar = true;
}

// Rule of contingency after an error: a first issue is kept offline, a
// resend only records the status.
void ContingenciaAposErro(TEmissao& e, const QString& erro) {
    if (e.Reenvio) {
        GravaSoStatus(e, StatusPorCodigo(true), erro);
        e.Resultado = false;
        return;
    }
    bool assinada = true;
    try {
        MarcaContingencia(NFe(), erro);
        Componente().NotasFiscais().GerarNFe();
        Componente().NotasFiscais().Assinar();
        Componente().NotasFiscais().Validar();
    } catch (const std::exception& x) {
        // Never print a document that is not signed and valid.
        assinada = false;
        GravaLog(QStringLiteral("NFC-e da venda %1 em contingência: ").arg(e.CodVenda) +
                 ecf::Texto(x));
        Mensagem(ecf::Texto(x), QStringLiteral("ERRO"));
    }
    GravaContingencia(
        e, StatusCodigo() != 0 ? QStringLiteral("Rejeitada") : QStringLiteral("Não enviada"), erro);
    AvancaContador();
    ImprimirNFCe = assinada;
    e.Resultado = true;
}

// ---- Signing failure -----------------------------------------------------------

void FalhaAssinatura(TEmissao& e, const QString& erro) {
    GravaLog(QStringLiteral("NFC-e da venda %1: ").arg(e.CodVenda) + erro);
    if (r::ErroCertificado(erro)) {
        Mensagem(erro + QStringLiteral("\r\rUm certificado válido e necessário para continuar!"
                                       "\r\rUtilize o \"Gerenciamento de NFC-e\" (F8) para "
                                       "autorizar esta nota."),
                 QStringLiteral("ERRO"));
        Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE, OFFLINE = 1, "
                             "NFCE_RETORNO = :RET WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
              {{"CHAVE", QString(44, u'0')},
               {"RET", Corta500(erro)},
               {"VENDA", e.CodVenda},
               {"EMP", CodEmpresa}});
        AvancaContadorSeSorteado(e);
        ImprimirNFCe = false;
        TipoEmissor = 99;
    } else {
        Mensagem(QStringLiteral("Erro ao gerar XML, verifique!\r\r") + erro,
                 QStringLiteral("ERRO"));
        const QString chave = ChaveDoDocumento();
        if (!chave.isEmpty())
            Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE, OFFLINE = 1, "
                                 "NFCE_RETORNO = :RET WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                  {{"CHAVE", chave},
                   {"RET", Corta500(erro)},
                   {"VENDA", e.CodVenda},
                   {"EMP", CodEmpresa}});
        else
            Grava(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_RETORNO = :RET "
                                 "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                  {{"RET", Corta500(erro)}, {"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        AvancaContadorSeSorteado(e);
    }
    e.Resultado = true;
    e.Parar = true;
}

// ---- Errors of a pass ------------------------------------------------------------

void NumeroInutilizado(TEmissao& e, const QString& erro) {
    const int cStat = StatusCodigo();
    const QDateTime hora = HoraDoRecebimento();
    const QString chave = ChaveDoDocumento();
    QSqlDatabase db = Banco();
    {
        auto t = ecf::NovaTransacao(db);
        // Same series only; on a first issue the sale being issued is left out:
        // it gets a new number and must never end up cancelled.
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT COD_VEN, CHAVE_NFCE FROM VENDAS WHERE NFCE_NUM = :NUM AND "
                           "COD_EMP = :EMP AND NFCE_SERIE = :SERIE AND COD_VEN <> :VENDA "
                           "ORDER BY COD_VEN"),
            {{"NUM", e.Numero},
             {"EMP", CodEmpresa},
             {"SERIE", e.Serie},
             {"VENDA", e.Reenvio ? 0 : e.CodVenda}});
        int primeira = 0;
        int comChave = 0;
        while (q.next()) {
            if (primeira == 0)
                primeira = q.value(0).toInt();
            if (comChave == 0 && !q.value(1).isNull())
                comChave = q.value(0).toInt();
        }
        if (primeira != 0) {
            const int alvo = comChave != 0 ? comChave : primeira;
            // A voided number holds no receipt: its items stand no more and
            // the sale's money no longer counts in the cash.
            VendaInutilizada(db, alvo, {cStat, erro, hora});
            if (comChave == 0)
                ExecutaSql(
                    db,
                    QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE "
                                   "WHERE COD_VEN = :VENDA"),
                    {{"CHAVE",
                      chave.isEmpty() ? QString::number(e.Numero).rightJustified(44, u'0') : chave},
                     {"VENDA", alvo}});
        } else {
            QSqlQuery m = ExecutaSql(db, QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS"));
            const int cod = (m.next() ? m.value(0).toInt() : 0) + 1;
            ExecutaSql(
                db,
                QStringLiteral(
                    "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, DATA_HORA_INS, "
                    "NFCE_DATA_AUT, COD_EMP, COD_CAI, COD_CLI, DESCONTO_VEN, COD_TPV, TOTAL_VEN, "
                    "COD_USU, CANCELADA_VEN, R04_NOME_CLIENTE, COD_VEND, CODIFICACAO_FISCAL, "
                    "STATUS_EXPORTA, EXPORTA_CANCELADA, CHAVE_NFCE, OFFLINE, NFCE_NUM, "
                    "NFCE_SERIE, NFCE_PROTOCOLO, NFCE_CANCELADA, NFCE_AMBIENTE, NFCE_STATUS, "
                    "NFCE_CSTAT, NFCE_RETORNO, NFCE_VERSAO) VALUES (:COD, :DATA, :HORA, :HORA, "
                    ":HORA, :EMP, :CAI, 1, 0, 1, 0, 1, 1, 'VENDA AO CONSUMIDOR', 1, '2D', 1, 0, "
                    ":CHAVE, 0, :NUM, :SERIE, NULL, 'S', 'PRODUCAO', 'Inutilizada', :CSTAT, "
                    ":RET, :VERSAO)"),
                {{"COD", cod},
                 {"DATA", hora.date()},
                 {"HORA", hora},
                 {"EMP", CodEmpresa},
                 {"CAI", CodCaixa},
                 {"CHAVE",
                  chave.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(chave)},
                 {"NUM", e.Numero},
                 {"SERIE", e.Serie},
                 {"CSTAT", cStat},
                 {"RET", Corta500(erro)},
                 {"VERSAO", VersaoPrograma}});
        }
        t->Commit();
    }
    try {
        auto t = ecf::NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                                "NFCE_NUM_INI <= :NUM AND NFCE_NUM_FIN >= :NUM"),
                                 {{"NUM", e.Numero}});
        if (q.next() && q.value(0).toInt() == 0)
            ExecutaSql(
                db,
                QStringLiteral("INSERT INTO VENDAS_INUTILIZADAS (NFCE_NUM_INI, NFCE_NUM_FIN, "
                               "DATA_AUT, CHAVE_NFCE, NFCE_STATUS, NFCE_RETORNO, "
                               "NFCE_VERSAO) VALUES (:NUM, :NUM, :DATA, :CHAVE, "
                               "'Inutilizada', :RET, :VERSAO)"),
                {{"NUM", e.Numero},
                 {"DATA", hora},
                 {"CHAVE", NFe().procNFe.chNFe},
                 {"RET", Corta500(QString::number(cStat) + QStringLiteral(" - ") + erro)},
                 {"VERSAO", VersaoBanco}});
        t->Commit();
    } catch (const std::exception& x) {
        GravaLog(
            QStringLiteral("NFC-e: número %1 não registrado como inutilizado: ").arg(e.Numero) +
            ecf::Texto(x));
    }
}

void MarcaAutorizadaDoMotivo(TEmissao& e, const QString& chave, const QString& protocolo, int cStat,
                             const QString& status, const QString& retorno, const QVariant& data) {
    Grava(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 0, NFCE_CANCELADA = 'N', "
                         "CHAVE_NFCE = :CHAVE, OFFLINE = 0, NFCE_PROTOCOLO = :PROT, "
                         "NFCE_AMBIENTE = :AMB, NFCE_CSTAT = :CSTAT, NFCE_STATUS = :STATUS, "
                         "NFCE_RETORNO = :RET, NFCE_DATA_AUT = :DATA "
                         "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
          {{"CHAVE", chave},
           {"PROT", protocolo},
           {"AMB", Ambiente()},
           {"CSTAT", cStat},
           {"STATUS", status},
           {"RET", retorno},
           {"DATA", data},
           {"VENDA", e.CodVenda},
           {"EMP", CodEmpresa}});
}

void GravaChave(const TEmissao& e, const QString& chave) {
    Grava(QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE = :CHAVE "
                         "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
          {{"CHAVE", chave}, {"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
}

// A send is leaving (with the key of a first issue, stored before the
// document leaves): if the program ends before its answer is recorded, the
// next start asks the authority about this sale, and only the sales so marked
// among those waiting in contingency (RetomaVendasInterrompidas).
void MarcaEnvioEmCurso(TEmissao& e, const QString& chave) {
    const bool comChave = !e.Reenvio && !chave.isEmpty();
    Grava(QStringLiteral("UPDATE VENDAS SET NFCE_ENVIO_EM_CURSO = :AGORA%1 WHERE COD_VEN = "
                         ":VENDA AND COD_EMP = :EMP")
              .arg(comChave ? QStringLiteral(", CHAVE_NFCE = :CHAVE") : QString()),
          {{"AGORA", velk::Agora()}, {"CHAVE", chave}, {"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
    e.EnvioEmCurso = true;
}

// The pass recorded what became of its send: the start need not ask.
void FimDoEnvio(TEmissao& e) {
    if (!e.EnvioEmCurso)
        return;
    e.EnvioEmCurso = false;
    GravaSemErro(QStringLiteral("UPDATE VENDAS SET NFCE_ENVIO_EM_CURSO = NULL WHERE COD_VEN = "
                                ":VENDA AND COD_EMP = :EMP"),
                 {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
}

// What the authority says of the key of the document in hand. An authorising
// answer joins its protocol to the document (`comProtocolo`). When it cannot
// be asked the situation stays Indefinida; `contexto` names the road in the
// log.
struct TConsultaEnviada {
    TSituacaoNFCe situacao = TSituacaoNFCe::Indefinida;
    int cStat = 0;
    QString motivo;
    bool comProtocolo = false;
};

TConsultaEnviada ConsultaChaveEnviada(const TEmissao& e, const QString& contexto) {
    const QString chave = ChaveDoDocumento();
    const QString prefixo = QStringLiteral("NFC-e da venda %1 %2; consulta da chave %3: ")
                                .arg(e.CodVenda)
                                .arg(contexto, chave);
    TConsultaEnviada r;
    try {
        velk::TNFeConsulta& consulta = Componente().WebServices().Consulta();
        consulta.SetNFeChave(chave);
        consulta.Executar();
        r.cStat = consulta.cStat();
        r.motivo = consulta.XMotivo();
        r.situacao = SituacaoDaConsulta(r.cStat);
        r.comProtocolo =
            !NFe().procNFe.nProt.isEmpty() && Nota().XMLOriginal().contains("<protNFe");
        GravaLog(prefixo + QStringLiteral("%1 - %2").arg(r.cStat).arg(r.motivo));
    } catch (const std::exception& x) {
        GravaLog(prefixo + ecf::Texto(x));
    }
    return r;
}

// The sale is the receipt the authority holds under the key in hand: settled
// as after an authorisation when the consultation joined its protocol;
// otherwise it waits for it as pending under that key (with `cStat` and
// `motivo`) and closes, the number taken.
void FicaComAChaveEnviada(TEmissao& e, const TConsultaEnviada& c, int cStat,
                          const QString& motivo) {
    if (c.situacao == TSituacaoNFCe::Autorizada && c.comProtocolo) {
        Autorizada(e, c.cStat, NFe().procNFe.xMotivo);
        e.Parar = true;
        return;
    }
    MarcaAguardaAutorizacao(e, ChaveDoDocumento(), cStat, motivo);
    EntradaContingencia = QDateTime();
    try {
        AvancaContadorSeSorteado(e);
    } catch (const std::exception& x) {
        GravaLog(ecf::Texto(x));
    }
    e.Resultado = true;
    e.Parar = true;
}

// The authority already holds the document in hand as authorised (a
// duplicate of its own key): its protocol is fetched by consultation and
// joined to the document, and the sale is settled under that key as after an
// authorisation. When the consultation does not give it, the sale waits for
// it as pending and closes (the number is taken).
void LiquidaPelaConsulta(TEmissao& e) {
    const int cStat = StatusCodigo();
    const QString motivo = Motivo();
    FicaComAChaveEnviada(e, ConsultaChaveEnviada(e, QStringLiteral("já autorizada")), cStat,
                         motivo);
}

// Remembers the key of a first issue's try that ended without an answer
// after its request may have reached the authority.
void AnotaEnvioSemResposta(TEmissao& e, const QString& erro, bool tempoEsgotado) {
    if (e.Reenvio || !r::EnvioSemResposta(StatusCodigo(), erro, tempoEsgotado))
        return;
    const QString chave = ChaveDoDocumento();
    if (!chave.isEmpty() && !e.ChavesSemResposta.contains(chave))
        e.ChavesSemResposta << chave;
}

// A first issue one of whose tries (this one or an earlier one of the same
// key) ended without an answer may have been authorised all the same,
// whatever the later tries answered: the key is asked about before the sale
// is given any other outcome (offline under a second key, the question). True
// when the authority holds it authorised and the sale ended under it; any
// other answer, or none, leaves the outcome to the caller.
bool AutorizadaSemResposta(TEmissao& e) {
    if (e.Reenvio || ChaveDoDocumento().isEmpty() ||
        !e.ChavesSemResposta.contains(ChaveDoDocumento()))
        return false;
    const TConsultaEnviada c = ConsultaChaveEnviada(e, QStringLiteral("sem resposta do envio"));
    if (c.situacao != TSituacaoNFCe::Autorizada)
        return false;
    FicaComAChaveEnviada(e, c, c.cStat, c.motivo);
    return true;
}

// The dates whose folders may keep the signed file of a key of the sale: its
// date, its time of sale and today. Errors give today only.
QList<QDate> DatasDaVenda(const TEmissao& e) {
    QList<QDate> datas;
    try {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT DATA_VEN, DATA_HORA_VEN FROM VENDAS "
                                                "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                                 {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        if (q.next())
            datas << q.value(0).toDate() << q.value(1).toDate();
        q.finish();
        t->Commit();
    } catch (const std::exception& x) {
        GravaLog(ecf::Texto(x));
    }
    datas << velk::Hoje();
    QList<QDate> unicas;
    for (const QDate& d : datas)
        if (d.isValid() && !unicas.contains(d))
            unicas << d;
    return unicas;
}

// A resend answered 539: the authority holds the sale's number under the key
// its reason names. That key is consulted at once: authorised, the sale is
// recorded as that receipt (protocol, and the XML when its signed file is
// kept), and its receipt is owed, as the consumer holds the document of
// another key; cancelled, recorded as such. True when the consultation
// settled the sale; any other answer, or none, leaves it to the caller.
bool LiquidaChaveDoMotivo(TEmissao& e, const QString& chave) {
    try {
        const TConsultaChaveVenda r =
            LiquidaChavePorConsulta(Componente(), Banco(), e.CodVenda, chave, DatasDaVenda(e));
        GravaLog(QStringLiteral("NFC-e da venda %1: 539, consulta da chave %2: %3")
                     .arg(e.CodVenda)
                     .arg(chave)
                     .arg(r.cStat));
        if (r.Autorizada) {
            GravaSemErro(QStringLiteral("UPDATE VENDAS SET NFCE_IMPRESSA = 'N' "
                                        "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
                         {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
            EntradaContingencia = QDateTime();
            if (CopiaXMLClienteAtivo && r.ComXML)
                DM->CopiaXMLCliente(e.CodVenda);
            e.Resultado = true;
            return true;
        }
        if (r.Cancelada) {
            e.Resultado = false;
            return true;
        }
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e da venda %1: 539, consulta da chave %2: ")
                     .arg(e.CodVenda)
                     .arg(chave) +
                 ecf::Texto(x));
    }
    return false;
}

// Rule 18. True when the call ends here.
bool Duplicidade(TEmissao& e, const QString& erro) {
    const QString motivo = Motivo();
    const QString chave = r::ChaveDoMotivo(motivo);
    if (CodUsuario == ConfInstalacao::CodUsuarioSuporte() && RecuperaXML) {
        if (!chave.isEmpty()) {
            try {
                MarcaAutorizadaDoMotivo(e, chave, r::ProtocoloDoMotivo(motivo), 100,
                                        QStringLiteral("Autorizada"),
                                        QStringLiteral("RECUPERAÇÃO DE XML"), DataRecebimento());
            } catch (const std::exception& x) {
                GravaLog(ecf::Texto(x));
            }
        }
        // The document in hand is that receipt only when it carries the key
        // the authority named.
        if (!chave.isEmpty() && chave == ChaveDoDocumento())
            DM->GravaXMLBanco(e.CodVenda, Nota().XMLOriginal());
        e.Resultado = true;
        return true;
    }
    if (e.Reenvio && !ArquivoXMLRecuperar.isEmpty()) {
        try {
            if (!Nota().GravarXML(ArquivoXMLRecuperar))
                Mensagem(QStringLiteral("Erro gravar XML recuperado, tente novamente!"),
                         QStringLiteral("INFO"));
        } catch (...) {
            Mensagem(QStringLiteral("Erro ao recuperar XML, tente novamente!"),
                     QStringLiteral("INFO"));
        }
        e.Resultado = false;
        return true;
    }
    // A key sent in an earlier pass of this call was in fact authorised: the
    // sale is that receipt, it is not renumbered.
    const bool chaveDestaChamada =
        !chave.isEmpty() && chave != ChaveDoDocumento() && e.ChavesEnviadas.contains(chave);
    if (e.DocumentoGuardado && !chave.isEmpty() && chave == ChaveDoDocumento()) {
        // The kept document itself: it is authorised, not refused.
        LiquidaPelaConsulta(e);
        return true;
    }
    if (e.Reenvio || chaveDestaChamada) {
        if (chave == ChaveDoDocumento())
            return false; // on with rule 19
        if (chave.size() != 44 || SoDigitos(chave) != chave) {
            // The reason names no key to take over: the sale keeps its own
            // (the document the consumer holds) and waits for the manager's
            // consultation; it is never made again under a new key.
            GravaSoStatus(e, QStringLiteral("Rejeitada"), erro);
            if (!EmissaoSilenciosa)
                Mensagem(QStringLiteral(
                             "Nota já autorizada. Consulte a nota para atualizar seu status!"),
                         QStringLiteral("INFO"));
            e.Resultado = false;
            return true;
        }
        GravaChave(e, chave);
        if (e.Reenvio && LiquidaChaveDoMotivo(e, chave))
            return true;
        if (!EmissaoSilenciosa)
            Mensagem(
                QStringLiteral("Nota já autorizada. Consulte a nota para atualizar seu status!"),
                QStringLiteral("INFO"));
        // The consultation above may have left no document in hand.
        if (Componente().NotasFiscais().Count() > 0 && !NFe().procNFe.nProt.isEmpty()) {
            const velk::TNFe& nfe = NFe();
            MarcaAutorizadaDoMotivo(e, nfe.procNFe.chNFe, nfe.procNFe.nProt, StatusCodigo(),
                                    motivo.contains(u"Autorizado") ? QStringLiteral("Autorizada")
                                                                   : QStringLiteral("Rejeitada"),
                                    Corta500(motivo), Momento(nfe.procNFe.dhRecbto));
            DM->GravaXMLBanco(e.CodVenda, Nota().XMLOriginal());
            if (CopiaXMLClienteAtivo)
                DM->CopiaXMLCliente(e.CodVenda);
        } else {
            // Authorised under that key, without its protocol and XML here:
            // pending until the resend job or the consultation fetches them.
            MarcaAguardaAutorizacao(e, chave, StatusCodigo(), motivo);
        }
        if (chaveDestaChamada && !e.Reenvio) {
            // The number is taken: the sale closes, its receipt is completed
            // by the manager's consultation.
            try {
                AvancaContador();
            } catch (const std::exception& x) {
                GravaLog(ecf::Texto(x));
            }
            e.Resultado = true;
        } else {
            e.Resultado = false;
        }
        return true;
    }
    Renumera(e);
    return false;
}

// The authority refused the kept contingency document for its content: from
// now on the sale gets a new document under the same number from its rows (a
// new pass of this call, or the next resend). The refused key, which the
// printed receipt carries, is kept in the sale's note (OBS) and the log; the
// sale's key is emptied so that no resend sends that document again.
void DescartaDocumentoGuardado(TEmissao& e, const QString& erro) {
    const QString chave = ChaveDoDocumento();
    GravaLog(QStringLiteral("NFC-e da venda %1: documento em contingência %2 recusado (%3 - %4); "
                            "refeito com o mesmo número")
                 .arg(e.CodVenda)
                 .arg(chave)
                 .arg(StatusCodigo())
                 .arg(erro.trimmed()));
    try {
        Grava(QStringLiteral("UPDATE VENDAS SET OBS = :OBS, CHAVE_NFCE = NULL "
                             "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
              {{"OBS", QStringLiteral("NFC-e em contingência recusada, chave %1").arg(chave)},
               {"VENDA", e.CodVenda},
               {"EMP", CodEmpresa}});
    } catch (const std::exception& x) {
        GravaLog(ecf::Texto(x));
    }
    e.DocumentoRecusado = true;
}

// Rule 19 on a resend: the sale's payments become one payment of vNF.
void RefazPagamentos(TEmissao& e, const QString& erro) {
    GravaSoStatus(e, StatusPorCodigo(false), erro);
    const Currency vNF = NFe().Total.ICMSTot.vNF;
    QSqlDatabase db = Banco();
    auto t = ecf::NovaTransacao(db);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET TOTAL_VEN = :TOTAL "
                              "WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
               {{"TOTAL", ecf::Decimal(vNF)}, {"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT COD_FORMA, VALOR FROM VENDAS_FORMAS_PAGAMENTO "
                                            "WHERE COD_VENDA = :VENDA"),
                             {{"VENDA", e.CodVenda}});
    int forma = 1;
    if (q.next()) {
        const int primeira = q.value(0).toInt();
        if ((primeira == 3 || primeira == 4 || primeira == 5 || primeira == 8 || primeira == 9) &&
            ValorMonetario(q.value(1)) > Currency::DeInteiro(2))
            forma = primeira;
        ExecutaSql(db,
                   QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :VENDA"),
                   {{"VENDA", e.CodVenda}});
    }
    const QString insere = QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, "
                                          "COD_FORMA, VALOR) VALUES (:VENDA, :FORMA, :VALOR)");
    ExecutaSql(db, insere, {{"VENDA", e.CodVenda}, {"FORMA", forma}, {"VALOR", ecf::Decimal(vNF)}});
    ExecutaSql(db, insere, {{"VENDA", e.CodVenda}, {"FORMA", 2}, {"VALOR", ecf::Decimal({})}});
    t->Commit();
    e.Resultado = false;
    e.Retentar = true;
}

void TrataErro(TEmissao& e, const QString& erro, bool tempoEsgotado) {
    const int cStat = StatusCodigo();
    AnotaEnvioSemResposta(e, erro, tempoEsgotado);

    if (r::ErroCertificado(erro)) { // 13
        Mensagem(erro + QStringLiteral("\r\rUm certificado válido e necessário para continuar!"),
                 QStringLiteral("INFO"));
        CancelaComunicacao = true;
        e.Resultado = false;
        e.Parar = true;
        return;
    }
    if (r::JaAutorizada(cStat)) {
        // The document sent is already authorised under its own key (an
        // earlier send, of this call or of the kept document, whose answer
        // was lost): the sale is that receipt, never one more of its number.
        LiquidaPelaConsulta(e);
        return;
    }
    // The kept document refused for what it says is given up; the rules
    // below then treat the refusal as they treat any resend's.
    if (e.DocumentoGuardado && r::DocumentoRecusado(cStat, erro, tempoEsgotado))
        DescartaDocumentoGuardado(e, erro);
    if (r::NumeroInutilizado(cStat, erro)) { // 14
        NumeroInutilizado(e, erro);
        if (e.Reenvio) {
            MensagemSalvoSilencio(QStringLiteral("Erro ao Enviar Nota:\r") + erro,
                                  QStringLiteral("INFO"));
            e.Resultado = true;
            e.Parar = true;
            return;
        }
        Renumera(e);
    }
    if (r::NCMInexistente(cStat, erro) || r::CFOPRecusado(cStat, erro)) { // 15, 16
        if (e.Reenvio) {
            GravaSoStatus(e, StatusPorCodigo(false), erro);
            MensagemSalvoSilencio(QStringLiteral("Erro ao Enviar Nota:\r") + erro,
                                  QStringLiteral("INFO"));
            e.Resultado = false;
            e.Parar = true;
            return;
        }
        Mensagem(QStringLiteral("Erro ao Enviar Nota:\r\r") + erro +
                     QStringLiteral("\r\rA NFC-e será emitida em contingência!"),
                 QStringLiteral("INFO"));
        ContingenciaAposErro(e, erro);
        return;
    }
    if (r::NotaCancelada(cStat, erro)) { // 17
        if (e.Reenvio) {
            QSqlDatabase db = Banco();
            auto t = ecf::NovaTransacao(db);
            // The receipt was cancelled: its money went back to the customer.
            VendaCancelada(db, e.CodVenda, {cStat, Motivo(), HoraDoRecebimento()}, {}, true);
            t->Commit();
            MensagemSalvoSilencio(QStringLiteral("Nota Cancelada!\r") + erro,
                                  QStringLiteral("INFO"));
            e.Resultado = false;
            e.Parar = true;
            return;
        }
        Renumera(e);
    }
    if (r::DuplicidadeOutraChave(cStat)) { // 18
        if (Duplicidade(e, erro)) {
            e.Parar = true;
            return;
        }
    }
    if (e.Reenvio && r::PagamentoRecusado(cStat) && !e.PagamentosRefeitos) { // 19
        try {
            e.PagamentosRefeitos = true;
            RefazPagamentos(e, erro);
        } catch (const std::exception& x) {
            GravaLog(
                QStringLiteral("NFC-e: pagamentos da venda %1 não refeitos: ").arg(e.CodVenda) +
                ecf::Texto(x));
        }
    }
    if (r::FalhaConexaoRetentavel(erro, tempoEsgotado)) { // 20
        if (e.Tentativas < std::max(TentativasReenvio, 0))
            e.Retentar = true;
        ++e.Tentativas;
        if (!e.Reenvio)
            EmissaoSilenciosa = true;
    }
    // No try follows: a try that may have reached the authority decides
    // before anything else is made of this one's failure.
    if (!e.Retentar && AutorizadaSemResposta(e))
        return;
    bool ie = false;
    if (r::IERecusada(cStat, erro)) { // 21
        Mensagem(erro + QStringLiteral("\r\rVerifique se a IE informada está igual à do site da "
                                       "Receita Estadual, incluíndo os zeros no início do número!"),
                 QStringLiteral("INFO"));
        ie = true;
    }
    if (!ie) { // 22
        if (e.Retentar)
            return;
        if (!erro.trimmed().isEmpty())
            MensagemSalvoSilencio(QStringLiteral("Erro ao Enviar Nota:\r\rCSTAT: ") +
                                      QString::number(cStat) + QStringLiteral("\r\r") + erro,
                                  QStringLiteral("INFO"));
        else
            MensagemSalvoSilencio(
                QStringLiteral("Erro ao Enviar Nota: \r\r- Verifique a conexão com a internet;\r- "
                               "Verifique se o servidor SEFAZ esta on-line;\r\rTente novamente em "
                               "alguns instantes!"),
                QStringLiteral("INFO"));
        if (!InternetAtiva) {
            ContingenciaAposErro(e, erro);
            return;
        }
    }
    // 23
    if (r::FalhaConexaoContingencia(erro, tempoEsgotado)) {
        ContingenciaAposErro(e, erro);
        return;
    }
    if (e.Reenvio) {
        e.Resultado = false;
        return;
    }
    const bool sim = MostraMensagem(QStringLiteral("Nota com seguinte retorno do estado:\r\r") +
                                        erro.trimmed().left(200) +
                                        QStringLiteral("\r\rDeseja Imprimir em modo Off-line?"),
                                    TituloVELK(), QStringLiteral("PERGUNTA"));
    if (sim) {
        ContingenciaAposErro(e, erro);
        return;
    }
    GravaSoStatus(e, StatusPorCodigo(true), erro);
    e.Resultado = false;
}

QString TextoDoErro(const std::exception& x) {
    return ecf::Texto(x);
}

// ---- The kept document -------------------------------------------------------------

// What a resend finds kept on disk for the sale.
enum class TGuardado {
    Nenhum,     // nothing usable: the document is built from the sale
    Assinado,   // the signed document, to be transmitted as it is
    Autorizado, // that document already joined to the authority's protocol
};

// The signed document a resend must transmit as it is: the sale has a key and
// no protocol, and the file of that key in the folder of transmitted receipts
// (of the sale's date or of today) is a valid signed document of this sale's
// number and series. It is loaded into the component's list as the document
// in hand. A file that already carries the protocol (the program ended
// between writing the authorised file and storing the answer) is that
// receipt, authorised: it is settled by consultation, never sent again nor
// replaced by a new key. Nenhum (list empty) otherwise.
TGuardado CarregaDocumentoGuardado(TEmissao& e) {
    QString chave;
    int numero = 0;
    int serie = 0;
    QList<QDate> datas;
    {
        QSqlDatabase db = Banco();
        auto t = ecf::NovaTransacao(db);
        TLinhasSql q = ConsultaSql(
            db,
            QStringLiteral("SELECT CHAVE_NFCE, NFCE_PROTOCOLO, NFCE_NUM, NFCE_SERIE, DATA_VEN, "
                           "DATA_HORA_VEN FROM VENDAS WHERE COD_VEN = :VENDA AND COD_EMP = :EMP"),
            {{"VENDA", e.CodVenda}, {"EMP", CodEmpresa}});
        if (!q.next())
            return TGuardado::Nenhum;
        chave = SoDigitos(Texto(q, "CHAVE_NFCE"));
        const bool semProtocolo = Texto(q, "NFCE_PROTOCOLO").trimmed().isEmpty();
        numero = q.value(QStringLiteral("NFCE_NUM")).toInt();
        serie = q.value(QStringLiteral("NFCE_SERIE")).toInt();
        for (const QDate& d : {q.value(QStringLiteral("DATA_VEN")).toDate(),
                               q.value(QStringLiteral("DATA_HORA_VEN")).toDate(), velk::Hoje()})
            if (d.isValid() && !datas.contains(d))
                datas << d;
        t->Commit();
        if (chave.size() != 44 || chave == QString(44, u'0') || !semProtocolo || numero <= 0)
            return TGuardado::Nenhum;
    }
    bool autorizado = false;
    try {
        QDate achado;
        for (const QDate& d : datas)
            if (CarregaNFCeAutorizada(Componente(), d, CNPJEmitente, chave)) {
                achado = d;
                break;
            }
        if (!achado.isValid())
            return TGuardado::Nenhum;
        velk::NotaFiscal& nota = Nota();
        const velk::TNFe& nfe = nota.NFe();
        if (Componente().NotasFiscais().Count() != 1 || nota.NumID() != chave ||
            !nota.XMLOriginal().contains("<Signature") || nfe.Ide.nNF != numero ||
            nfe.Ide.serie != serie)
            throw std::runtime_error("não é o documento assinado desta venda");
        autorizado = nota.XMLOriginal().contains("<protNFe");
        if (!autorizado)
            nota.Validar();
        e.DataGuardado = achado;
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e da venda %1: documento guardado %2 não usado: ")
                     .arg(e.CodVenda)
                     .arg(chave) +
                 ecf::Texto(x));
        Componente().NotasFiscais().Clear();
        return TGuardado::Nenhum;
    }
    e.Numero = numero;
    e.Serie = serie;
    e.DocumentoGuardado = true;
    if (!e.ChavesEnviadas.contains(chave))
        e.ChavesEnviadas << chave;
    return autorizado ? TGuardado::Autorizado : TGuardado::Assinado;
}

// The kept file already carries the protocol: the consultation of its key
// settles the sale as that receipt (protocol, authorised XML) or as
// cancelled. Without a settling answer the sale stays pending as it is, for
// the next consultation; nothing is sent.
void LiquidaGuardadoAutorizado(TEmissao& e) {
    const QString chave = ChaveDoDocumento();
    e.Resultado = false;
    e.Parar = true;
    try {
        const TConsultaChaveVenda r =
            LiquidaChavePorConsulta(Componente(), Banco(), e.CodVenda, chave, {e.DataGuardado});
        if (r.Autorizada) {
            EntradaContingencia = QDateTime();
            if (CopiaXMLClienteAtivo && r.ComXML)
                DM->CopiaXMLCliente(e.CodVenda);
            e.Resultado = true;
            return;
        }
        if (!r.Cancelada)
            GravaLog(QStringLiteral("NFC-e da venda %1: XML autorizado da chave %2 guardado; "
                                    "consulta: %3 - %4")
                         .arg(e.CodVenda)
                         .arg(chave)
                         .arg(r.cStat)
                         .arg(Componente().WebServices().Consulta().XMotivo()));
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e da venda %1: XML autorizado da chave %2 guardado; "
                                "consulta: ")
                     .arg(e.CodVenda)
                     .arg(chave) +
                 ecf::Texto(x));
    }
}

// ---- One pass ----------------------------------------------------------------------

// The document built for a retry signed and valid as it would be sent, so
// that a consultation of its key can join the protocol to it. False (logged)
// when it cannot be.
bool AssinadoParaConsulta(const TEmissao& e) {
    try {
        Componente().NotasFiscais().Assinar();
        Componente().NotasFiscais().Validar();
        return true;
    } catch (const std::exception& x) {
        GravaLog(QStringLiteral("NFC-e da venda %1, documento para a consulta: ").arg(e.CodVenda) +
                 ecf::Texto(x));
        return false;
    }
}

void Passada(TEmissao& e) {
    e.Retentar = false;
    ImprimirNFCe = false;
    e.NumeroSorteado = false;
    e.DocumentoGuardado = false;
    QString erro;
    bool tempoEsgotado = false;
    bool falhou = false;
    try {
        DM->ConfiguraNFCe();
        Componente().NotasFiscais().Clear();
        // An error before the send must not read the previous sale's answer.
        Componente().WebServices().Enviar().Clear();
        // A resend transmits the document that was printed, when it is kept.
        // Not in the XML recovery mode, which rebuilds on purpose.
        const TGuardado guardado =
            e.Reenvio && !RecuperaXML && ArquivoXMLRecuperar.isEmpty() && !e.DocumentoRecusado
                ? CarregaDocumentoGuardado(e)
                : TGuardado::Nenhum;
        if (guardado == TGuardado::Nenhum)
            MontaDocumento(e);

        if (!InternetAtiva) {
            if (!e.Reenvio) {
                // The internet fell after a try that may have reached the
                // authority: its key is asked about all the same.
                if (!e.ChavesSemResposta.isEmpty() && guardado == TGuardado::Nenhum &&
                    AssinadoParaConsulta(e) && AutorizadaSemResposta(e))
                    return;
                ContingenciaSemEnvio(e);
                return;
            }
            if (!EmissaoSilenciosa)
                Mensagem(QStringLiteral("Sem internet, verifique!"), QStringLiteral("ERRO"));
            e.Resultado = false;
            e.Parar = true;
            return;
        }
        if (guardado == TGuardado::Autorizado) {
            LiquidaGuardadoAutorizado(e);
            return;
        }
        if (guardado == TGuardado::Nenhum) {
            try {
                Componente().NotasFiscais().Assinar();
                Componente().NotasFiscais().Validar();
            } catch (const std::exception& x) {
                FalhaAssinatura(e, TextoDoErro(x));
                return;
            }
        }
        if (!ArquivoXMLRecuperar.isEmpty()) {
            e.Resultado = false;
            e.Parar = true;
            return;
        }
        const QString chave = ChaveDoDocumento();
        if (!chave.isEmpty() && !e.ChavesEnviadas.contains(chave))
            e.ChavesEnviadas << chave;
        MarcaEnvioEmCurso(e, chave);
        Componente().WebServices().Envia(QStringLiteral("1"), true, false);
    } catch (const velk::EFisDFeExceptionTimeOut& x) {
        erro = TextoDoErro(x);
        tempoEsgotado = true;
        falhou = true;
    } catch (const std::exception& x) {
        erro = TextoDoErro(x);
        falhou = true;
    }
    if (falhou) {
        TrataErro(e, erro, tempoEsgotado);
        FimDoEnvio(e);
        return;
    }
    Autorizada(e, StatusCodigo(), Motivo());
    FimDoEnvio(e);
}

} // namespace

bool EmiteNFCe(int CodVenda, bool Reenvio) {
    if (EmissaoEmAndamento)
        return false;
    EmissaoEmAndamento = true;
    // Released on every way out, exceptions included.
    struct TLibera {
        ~TLibera() { EmissaoEmAndamento = false; }
    } libera;
    TEmissao e;
    e.CodVenda = CodVenda;
    e.Reenvio = Reenvio;
    do {
        Passada(e);
    } while (e.Retentar && !e.Parar);
    // What the resend recorded reaches the back office now; a first issue
    // is exported by the closing, after its stock.
    if (Reenvio)
        VendaReenviada(Banco(), CodVenda);
    return e.Resultado;
}

void RegistraEmissaoNFCe() {
    RegistraEmiteNFCe(&EmiteNFCe);
}
