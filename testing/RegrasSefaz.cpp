/*
 * Checks an invoice's XML tree against a set of business rules and reports the first one broken.
 * VerificaRegras() gathers the nodes the rules need in a Documento and runs one function per rule,
 * in a fixed order; each gives an empty result or a rejection with code and text. The rules read
 * the tree through small path helpers that accept missing nodes, and compute amounts as exact
 * decimals, so no binary rounding gets into a comparison. Nothing here changes the tree.
 */
#include "RegrasSefaz.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <functional>
#include <libxml/tree.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

// Codes and texts: the authority's where it publishes one for the rule;
// where the fake has to make one up (no code published for that check),
// the code is marked "own" below and lies in 990-995.

namespace velk::teste {

namespace {

// ---- exact decimals: the digits of a text and the number of decimals

struct Decimal {
    // The value is m / 10^escala: 12.34 is {1234, 2}. The same value can have several forms, such
    // as {5, 0} and {500, 2}, so compare with Igual() or Compara(), not field by field.
    __int128 m = 0;
    int escala = 0;
};

// Only raises the scale, which never loses digits: {5, 0} brought to scale 2 is {500, 2}. A number
// already at or above the scale comes back as it was.
Decimal Escala(Decimal d, int escala) {
    while (d.escala < escala) {
        d.m *= 10;
        ++d.escala;
    }
    return d;
}

// A decimal of the layout ("-12.3400"); zero when it is not one.
Decimal Le(const QString& texto) {
    // "-12.3400" becomes {-123400, 4}: trailing zeros are kept in the scale. An empty text is zero
    // too, so an element missing from the document counts as 0 in the sums. A second point, any
    // other character or more than 20 decimals makes the whole text zero.
    Decimal d;
    bool negativo = false;
    bool ponto = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (i == 0 && c == u'-') {
            negativo = true;
        } else if (c == u'.' && !ponto) {
            ponto = true;
        } else if (c.isDigit() && d.escala < 20) {
            d.m = d.m * 10 + c.digitValue();
            if (ponto)
                ++d.escala;
        } else {
            return {};
        }
    }
    if (negativo)
        d.m = -d.m;
    return d;
}

// Both are brought to the larger scale first: 1.5 + 0.25 is {150, 2} + {25, 2} = {175, 2}.
Decimal operator+(Decimal a, Decimal b) {
    const int e = std::max(a.escala, b.escala);
    a = Escala(a, e);
    b = Escala(b, e);
    return {a.m + b.m, e};
}

Decimal operator-(Decimal a, Decimal b) {
    b.m = -b.m;
    return a + b;
}

// The scales add up and nothing is rounded: 1.5 * 0.25 is {15, 1} * {25, 2} = {375, 3}, that is
// 0.375.
Decimal operator*(Decimal a, Decimal b) {
    return {a.m * b.m, a.escala + b.escala};
}

// Sign of a - b.
int Compara(Decimal a, Decimal b) {
    // The subtraction aligns the scales, so the sign of m alone decides, and 1.0 equals 1.00.
    const Decimal d = a - b;
    return d.m < 0 ? -1 : d.m > 0 ? 1 : 0;
}

bool Igual(Decimal a, Decimal b) {
    return Compara(a, b) == 0;
}

// |a - b| <= 0.01
bool NoCentavo(Decimal a, Decimal b) {
    Decimal d = a - b;
    if (d.m < 0)
        d.m = -d.m;
    // {1, 2} is 0.01, and the limit itself is accepted: 3.33 against 3.32 passes, 3.33 against
    // 3.319 does not.
    return Compara(d, Decimal{1, 2}) <= 0;
}

// ---- the document's tree

bool E(const xmlNode* no, const char* nome) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome);
}

// Keeps elements only, so the whitespace text between tags is skipped. Names are compared without
// their namespace. A null node gives an empty list.
QList<xmlNode*> Filhos(xmlNode* no, const char* nome = nullptr) {
    QList<xmlNode*> r;
    for (xmlNode* f = no ? no->children : nullptr; f; f = f->next)
        if (f->type == XML_ELEMENT_NODE && (!nome || xmlStrEqual(f->name, BAD_CAST nome)))
            r.append(f);
    return r;
}

// The element at a path of child names; "*" is any child.
xmlNode* No(xmlNode* no, const QStringList& caminho) {
    for (const QString& passo : caminho) {
        if (!no)
            return nullptr;
        const QList<xmlNode*> f = Filhos(no, passo == u"*" ? nullptr : passo.toUtf8().constData());
        no = f.isEmpty() ? nullptr : f.front();
    }
    return no;
}

QString Texto(xmlNode* no) {
    if (!no)
        return {};
    // Joins the text of the node and of everything below it, in a buffer the caller must free.
    xmlChar* c = xmlNodeGetContent(no);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c)).trimmed();
    xmlFree(c);
    return r;
}

// A missing element and an empty one both give an empty text; Tem() tells them apart.
QString Valor(xmlNode* no, const QString& caminho) {
    return Texto(No(no, caminho.split(u'/')));
}

bool Tem(xmlNode* no, const QString& caminho) {
    return No(no, caminho.split(u'/')) != nullptr;
}

QString Atributo(xmlNode* no, const char* nome) {
    // A missing attribute leaves a null pointer, which becomes an empty text.
    xmlChar* c = no ? xmlGetProp(no, BAD_CAST nome) : nullptr;
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c));
    xmlFree(c);
    return r;
}

bool Digitos(const QString& t, qsizetype tamanho) {
    if (t.size() != tamanho)
        return false;
    for (const QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

// ---- check digits

// Modulus 11 with weights 2 to 9 from the right; a character counts its code
// minus 48, so the letters of an alphanumeric CNPJ count too.
int Modulo11(const QString& texto, int pesoMaximo = 9) {
    // For "12" the sum is 2*2 + 1*3 = 7, so the digit is 11 - 7 = 4. Remainders 0 and 1 would give
    // 11 and 10, which are not single digits, and count as 0. After `pesoMaximo` the weights start
    // again at 2.
    int soma = 0;
    int peso = 2;
    for (qsizetype i = texto.size() - 1; i >= 0; --i) {
        soma += (texto.at(i).unicode() - 48) * peso;
        peso = peso == pesoMaximo ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

bool CNPJValido(const QString& cnpj) {
    // Fourteen zeros have to be refused by name, since their sum is 0 and both check digits would
    // match.
    if (cnpj.size() != 14 || cnpj == QString(14, u'0'))
        return false;
    for (qsizetype i = 0; i < 14; ++i) {
        const QChar c = cnpj.at(i);
        // Capital letters may stand in the first twelve places; the two check digits must be
        // digits.
        if (!(c.isDigit() || (i < 12 && c >= u'A' && c <= u'Z')))
            return false;
    }
    // The second check digit is computed over the first thirteen characters, so it covers the
    // first check digit too.
    return Modulo11(cnpj.left(12)) == cnpj.at(12).digitValue() &&
           Modulo11(cnpj.left(13)) == cnpj.at(13).digitValue();
}

bool CPFValido(const QString& cpf) {
    // Eleven equal digits satisfy the arithmetic and are refused apart: nine 1s weighted 2 to 10
    // sum to 54, remainder 10, digit 1. The length test comes first, so at(0) exists.
    if (!Digitos(cpf, 11) || cpf == QString(11, cpf.at(0)))
        return false;
    // With a top weight of 11 the weights run from 2 to 10, then 2 to 11, without starting over as
    // they do for a CNPJ.
    return Modulo11(cpf.left(9), 11) == cpf.at(9).digitValue() &&
           Modulo11(cpf.left(10), 11) == cpf.at(10).digitValue();
}

// "SEM GTIN", or a GTIN-8, -12, -13 or -14 with its check digit.
bool GTINValido(const QString& gtin) {
    if (gtin == u"SEM GTIN")
        return true;
    if (!(Digitos(gtin, 8) || Digitos(gtin, 12) || Digitos(gtin, 13) || Digitos(gtin, 14)))
        return false;
    // Weights alternate 3 and 1 leftwards from the digit beside the check digit, which makes the
    // same loop right for all four lengths. For "12345670" the sum is 21 + 6 + 15 + 4 + 9 + 2 + 3
    // = 60, so the check digit is 0; the outer % 10 turns a result of 10 into 0.
    int soma = 0;
    for (qsizetype i = gtin.size() - 2, peso = 3; i >= 0; --i, peso = 4 - peso)
        soma += gtin.at(i).digitValue() * int(peso);
    return (10 - soma % 10) % 10 == gtin.back().digitValue();
}

// ---- the rules

using Resultado = std::optional<RejeicaoSefaz>;

const char* const kSiglas[][2] = {
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"},
    {"17", "TO"}, {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"},
    {"26", "PE"}, {"27", "AL"}, {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"},
    {"33", "RJ"}, {"35", "SP"}, {"41", "PR"}, {"42", "SC"}, {"43", "RS"}, {"50", "MS"},
    {"51", "MT"}, {"52", "GO"}, {"53", "DF"},
};

QString Sigla(const QString& cUF) {
    // An unknown code gives an empty text, which equals no UF that is filled in.
    for (const auto& par : kSiglas)
        if (cUF == QLatin1String(par[0]))
            return QString::fromLatin1(par[1]);
    return {};
}

// The nodes every rule starts from. The pointers are borrowed from the caller's tree, which must
// outlive this, and may be null where the document lacks the element; the helpers above take that.
struct Documento {
    xmlNode* nfe = nullptr;
    xmlNode* inf = nullptr;
    xmlNode* ide = nullptr;
    QList<xmlNode*> itens;
    bool nfce = false;

    QString ide_(const char* campo) const { return Valor(ide, QString::fromLatin1(campo)); }
    // Drops the "NFe" in front of the key in the Id attribute.
    QString chave() const { return Atributo(inf, "Id").mid(3); }
};

RejeicaoSefaz Rejeita(RegraSefaz regra, int cStat, const QString& texto) {
    return {regra, cStat, QStringLiteral("Rejeição: ") + texto};
}

// Rebuilds the key from the fields and compares it with the Id. A dhEmi starting "2024-05" gives
// "2405"; an issuer with a CPF gets "000" in front, so its 11 digits fill the 14 places of a CNPJ.
// With series and number padded to 3 and 9 digits, a well-formed document gives 44 characters.
Resultado ChaveDeAcesso(const Documento& d) {
    const QString emitente = Valor(d.inf, QStringLiteral("emit/CNPJ"));
    const QString cpf = Valor(d.inf, QStringLiteral("emit/CPF"));
    const QString dhEmi = d.ide_("dhEmi");
    const QString composta = d.ide_("cUF") + dhEmi.mid(2, 2) + dhEmi.mid(5, 2) +
                             (emitente.isEmpty() ? QStringLiteral("000") + cpf : emitente) +
                             d.ide_("mod") + d.ide_("serie").rightJustified(3, u'0') +
                             d.ide_("nNF").rightJustified(9, u'0') + d.ide_("tpEmis") +
                             d.ide_("cNF") + d.ide_("cDV");
    if (Atributo(d.inf, "Id") != QStringLiteral("NFe") + composta)
        return Rejeita(RegraSefaz::ChaveDeAcesso, 502,
                       QStringLiteral("Erro na Chave de Acesso - Campo Id não corresponde à "
                                      "concatenação dos campos correspondentes"));
    // Reached only when the Id agrees with the fields, so this catches a wrong cDV that was copied
    // into both. The last of the 44 characters is checked against the 43 before it.
    if (Modulo11(composta.left(43)) != composta.back().digitValue())
        return Rejeita(RegraSefaz::ChaveDeAcesso, 253,
                       QStringLiteral("Digito Verificador da chave de acesso composta inválida"));
    return {};
}

// The issuer's state must be the one its numeric cUF stands for in kSiglas: 35 goes with SP.
Resultado UFDoEmitente(const Documento& d) {
    if (Valor(d.inf, QStringLiteral("emit/enderEmit/UF")) != Sigla(d.ide_("cUF")))
        return Rejeita(RegraSefaz::UFDoEmitente, 247,
                       QStringLiteral("Sigla da UF do Emitente diverge da UF autorizadora"));
    return {};
}

Resultado CNPJDoEmitente(const Documento& d) {
    // An issuer without a CNPJ passes, as one identified by CPF has none.
    if (Tem(d.inf, QStringLiteral("emit/CNPJ")) &&
        !CNPJValido(Valor(d.inf, QStringLiteral("emit/CNPJ"))))
        return Rejeita(RegraSefaz::CNPJDoEmitente, 207,
                       QStringLiteral("CNPJ do emitente inválido"));
    return {};
}

// Eight equal digits, eight in a row up or down, or the document's number.
Resultado CodigoNumerico(const Documento& d) {
    const QString cNF = d.ide_("cNF");
    // Eleven digits, so that the runs that wrap past 9 or 0 are found too: the eight-digit pieces
    // go from 01234567 to 34567890, and from 98765432 to 65432109. An empty cNF is contained in
    // any text and so is rejected.
    const QString subindo = QStringLiteral("01234567890");
    const QString descendo = QStringLiteral("98765432109");
    const bool trivial = cNF == QString(8, cNF.isEmpty() ? u'0' : cNF.at(0)) ||
                         subindo.contains(cNF) || descendo.contains(cNF);
    // Compared as numbers, so a cNF of 00000123 is refused for document 123 despite its zeros.
    if (trivial || cNF.toLongLong() == d.ide_("nNF").toLongLong())
        return Rejeita(RegraSefaz::CodigoNumerico, 897,
                       QStringLiteral("Código numérico em formato inválido"));
    return {};
}

Resultado Contingencia(const Documento& d) {
    // Two tests are needed because the cases are not opposites: normal emission must have neither
    // field, any other type must have both. One field alone is therefore wrong either way, with
    // code 556 or 557.
    const bool informada =
        Tem(d.ide, QStringLiteral("dhCont")) || Tem(d.ide, QStringLiteral("xJust"));
    const bool completa =
        Tem(d.ide, QStringLiteral("dhCont")) && Tem(d.ide, QStringLiteral("xJust"));
    if (d.ide_("tpEmis") == u"1") {
        if (informada)
            return Rejeita(RegraSefaz::Contingencia, 556,
                           QStringLiteral("Justificativa de entrada em contingência não deve ser "
                                          "informada para tipo de emissão normal"));
    } else if (!completa) {
        return Rejeita(RegraSefaz::Contingencia, 557,
                       QStringLiteral("A Justificativa de entrada em contingência deve ser "
                                      "informada"));
    }
    return {};
}

Resultado DocumentoDoDestinatario(const Documento& d) {
    // The recipient is optional: with no dest, Tem() is false for both documents and the rule
    // passes.
    xmlNode* dest = No(d.inf, {QStringLiteral("dest")});
    if (Tem(dest, QStringLiteral("CNPJ")) && !CNPJValido(Valor(dest, QStringLiteral("CNPJ"))))
        return Rejeita(RegraSefaz::DocumentoDoDestinatario, 208,
                       QStringLiteral("CNPJ do destinatário inválido"));
    if (Tem(dest, QStringLiteral("CPF")) && !CPFValido(Valor(dest, QStringLiteral("CPF"))))
        return Rejeita(RegraSefaz::DocumentoDoDestinatario, 237,
                       QStringLiteral("CPF do destinatário inválido"));
    return {};
}

// Applies to model 65 only. Each field must have an accepted value, so one that is missing reads
// as empty and is rejected as well. The first failure gives the code: a document wrong in both
// idDest and tpImp gets 707.
Resultado OperacaoNFCe(const Documento& d) {
    if (!d.nfce)
        return {};
    const RegraSefaz r = RegraSefaz::OperacaoNFCe;
    if (d.ide_("idDest") != u"1")
        return Rejeita(r, 707,
                       QStringLiteral("NFC-e para operação interestadual ou com o exterior"));
    if (d.ide_("indFinal") != u"1")
        return Rejeita(r, 716,
                       QStringLiteral("NFC-e em operação não destinada a consumidor final"));
    if (d.ide_("indPres") != u"1" && d.ide_("indPres") != u"4")
        return Rejeita(r, 717, QStringLiteral("NFC-e em operação não presencial"));
    if (d.ide_("tpImp") != u"4" && d.ide_("tpImp") != u"5")
        return Rejeita(r, 709, QStringLiteral("NFC-e com formato de DANFE inválido"));
    // Every item has to pass; a single CFOP that does not start with 5 rejects the document.
    for (xmlNode* det : d.itens)
        if (!Valor(det, QStringLiteral("prod/CFOP")).startsWith(u'5'))
            return Rejeita(r, 725, QStringLiteral("NFC-e com CFOP inválido"));
    // Own code: the authority publishes none for this check.
    if (Valor(d.inf, QStringLiteral("transp/modFrete")) != u"9")
        return Rejeita(r, 990,
                       QStringLiteral("NFC-e com modalidade de frete diferente de 9 (Sem "
                                      "Ocorrência de Transporte)"));
    return {};
}

// A missing code reads as an empty text, which is not valid: an item without a GTIN has to say
// "SEM GTIN" in both fields.
Resultado GTIN(const Documento& d) {
    for (xmlNode* det : d.itens) {
        if (!GTINValido(Valor(det, QStringLiteral("prod/cEAN"))))
            return Rejeita(RegraSefaz::GTIN, 611, QStringLiteral("cEAN inválido"));
        if (!GTINValido(Valor(det, QStringLiteral("prod/cEANTrib"))))
            return Rejeita(RegraSefaz::GTIN, 612, QStringLiteral("cEANTrib inválido"));
    }
    return {};
}

// The authority accepts a cent either way in the product of quantity and price.
Resultado ValorDoItem(const Documento& d) {
    // The commercial pair and the taxable pair are each held against the same vProd. For 0.333 at
    // 10.00 the exact product is 3.33000, so a vProd of 3.32 or 3.34 passes and 3.31 is rejected.
    for (xmlNode* det : d.itens) {
        xmlNode* prod = No(det, {QStringLiteral("prod")});
        const Decimal vProd = Le(Valor(prod, QStringLiteral("vProd")));
        if (!NoCentavo(vProd, Le(Valor(prod, QStringLiteral("qCom"))) *
                                  Le(Valor(prod, QStringLiteral("vUnCom")))))
            return Rejeita(RegraSefaz::ValorDoItem, 629,
                           QStringLiteral("Valor do Produto difere do produto Valor Unitário de "
                                          "Comercialização e Quantidade Comercial"));
        if (!NoCentavo(vProd, Le(Valor(prod, QStringLiteral("qTrib"))) *
                                  Le(Valor(prod, QStringLiteral("vUnTrib")))))
            return Rejeita(RegraSefaz::ValorDoItem, 630,
                           QStringLiteral("Valor do Produto difere do produto Valor Unitário de "
                                          "Tributação e Quantidade Tributável"));
    }
    return {};
}

// The sum over the items of the value at `caminho` (from det; "*" any child),
// of the items `filtro` takes.
Decimal Soma(const Documento& d, const QString& caminho,
             const std::function<bool(xmlNode*)>& filtro = {}) {
    // Starts as zero, which is also the result when no item is taken. An item without the element
    // adds zero. An empty `filtro` takes every item.
    Decimal soma;
    const QStringList passos = caminho.split(u'/');
    for (xmlNode* det : d.itens)
        if (!filtro || filtro(det))
            soma = soma + Le(Texto(No(det, passos)));
    return soma;
}

// One row per total: the field to check, where its parts lie in an item, and the rejection to give
// when they disagree.
struct TotalItens {
    const char* campo;   // in ICMSTot
    const char* caminho; // in each det
    int cStat;           // 993: own code
    const char* texto;   // after "Rejeição: "
};

// Rows are checked from the top, so their order decides which code a document with several wrong
// totals gets. TotaisDoICMS() picks the item filter from the path text, so changing a prod/vProd,
// imposto/PIS or imposto/COFINS path here can drop its filter. Names may differ between the two
// sides: vST is the sum of vICMSST.
const TotalItens kTotaisICMS[] = {
    {"vBC", "imposto/ICMS/*/vBC", 531, "Total da BC ICMS difere do somatório dos itens"},
    {"vICMS", "imposto/ICMS/*/vICMS", 532, "Total do ICMS difere do somatório dos itens"},
    {"vICMSDeson", "imposto/ICMS/*/vICMSDeson", 993,
     "Total do ICMS desonerado difere do somatório dos itens"},
    {"vFCPUFDest", "imposto/ICMSUFDest/vFCPUFDest", 993,
     "Total do FCP da UF de destino difere do somatório dos itens"},
    {"vICMSUFDest", "imposto/ICMSUFDest/vICMSUFDest", 993,
     "Total do ICMS da UF de destino difere do somatório dos itens"},
    {"vICMSUFRemet", "imposto/ICMSUFDest/vICMSUFRemet", 993,
     "Total do ICMS da UF do remetente difere do somatório dos itens"},
    {"vFCP", "imposto/ICMS/*/vFCP", 861, "Total do FCP difere do somatório dos itens"},
    {"vBCST", "imposto/ICMS/*/vBCST", 533, "Total da BC ICMS-ST difere do somatório dos itens"},
    {"vST", "imposto/ICMS/*/vICMSST", 534, "Total do ICMS-ST difere do somatório dos itens"},
    {"vFCPST", "imposto/ICMS/*/vFCPST", 862, "Total do FCP ST difere do somatório dos itens"},
    {"vFCPSTRet", "imposto/ICMS/*/vFCPSTRet", 863,
     "Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos "
     "itens"},
    {"qBCMono", "imposto/ICMS/*/qBCMono", 993,
     "Total da quantidade tributada do ICMS monofásico difere do somatório dos itens"},
    {"vICMSMono", "imposto/ICMS/*/vICMSMono", 993,
     "Total do ICMS monofásico difere do somatório dos itens"},
    {"qBCMonoReten", "imposto/ICMS/*/qBCMonoReten", 993,
     "Total da quantidade tributada do ICMS monofásico sujeito a retenção difere do somatório "
     "dos itens"},
    {"vICMSMonoReten", "imposto/ICMS/*/vICMSMonoReten", 993,
     "Total do ICMS monofásico sujeito a retenção difere do somatório dos itens"},
    {"qBCMonoRet", "imposto/ICMS/*/qBCMonoRet", 993,
     "Total da quantidade tributada do ICMS monofásico retido anteriormente difere do "
     "somatório dos itens"},
    {"vICMSMonoRet", "imposto/ICMS/*/vICMSMonoRet", 993,
     "Total do ICMS monofásico retido anteriormente difere do somatório dos itens"},
    {"vProd", "prod/vProd", 564, "Total do Produto / Serviço difere do somatório dos itens"},
    {"vFrete", "prod/vFrete", 535, "Total do Frete difere do somatório dos itens"},
    {"vSeg", "prod/vSeg", 536, "Total do Seguro difere do somatório dos itens"},
    {"vDesc", "prod/vDesc", 537, "Total do Desconto difere do somatório dos itens"},
    {"vII", "imposto/II/vII", 601, "Total do II difere do somatório dos itens"},
    {"vIPI", "imposto/IPI/IPITrib/vIPI", 538, "Total do IPI difere do somatório dos itens"},
    {"vIPIDevol", "impostoDevol/IPI/vIPIDevol", 864,
     "Total do IPI devolvido difere do somatório dos itens"},
    {"vPIS", "imposto/PIS/*/vPIS", 602,
     "Total do PIS difere do somatório dos itens sujeitos ao ICMS"},
    {"vCOFINS", "imposto/COFINS/*/vCOFINS", 603,
     "Total da COFINS difere do somatório dos itens sujeitos ao ICMS"},
    {"vOutro", "prod/vOutro", 604, "Total do vOutro difere do somatório dos itens"},
    {"vTotTrib", "imposto/vTotTrib", 685,
     "Total do Valor Aproximado dos Tributos difere do somatório dos itens"},
};

// Limits the PIS and COFINS totals to the items that have an ICMS group.
bool ComICMS(xmlNode* det) {
    return Tem(det, QStringLiteral("imposto/ICMS"));
}

// Only items marked with indTot 1 count in the total of products; one without the field is left
// out.
bool NoTotal(xmlNode* det) {
    return Valor(det, QStringLiteral("prod/indTot")) == u"1";
}

// A field absent from ICMSTot is not checked (the optional ones).
Resultado TotaisDoICMS(const Documento& d) {
    xmlNode* tot = No(d.inf, {QStringLiteral("total"), QStringLiteral("ICMSTot")});
    for (const TotalItens& t : kTotaisICMS) {
        xmlNode* campo = No(tot, {QString::fromLatin1(t.campo)});
        if (!campo)
            continue;
        const QString caminho = QString::fromLatin1(t.caminho);
        // Left empty for the other totals, which Soma() then adds up over every item.
        std::function<bool(xmlNode*)> filtro;
        if (caminho == u"prod/vProd")
            filtro = NoTotal;
        else if (caminho.startsWith(u"imposto/PIS") || caminho.startsWith(u"imposto/COFINS"))
            filtro = ComICMS;
        // Exact, with no cent of tolerance: a total of 10.01 over items that sum to 10.00 is
        // rejected, while 10.0 against 10.00 is not.
        if (!Igual(Le(Texto(campo)), Soma(d, caminho, filtro)))
            return Rejeita(RegraSefaz::TotaisDoICMS, t.cStat, QString::fromUtf8(t.texto));
    }
    return {};
}

// vNF = vProd - vDesc - vICMSDeson (of the items that deduct it) + vST + vFCPST
// + vFrete + vSeg + vOutro + vII + vIPI + vIPIDevol + vServ.
Resultado TotalDaNota(const Documento& d) {
    xmlNode* tot = No(d.inf, {QStringLiteral("total")});
    // An optional total that is missing counts as zero, so the formula needs no case for it.
    const auto v = [tot](const char* c) {
        return Le(Valor(tot, QStringLiteral("ICMSTot/") + QLatin1String(c)));
    };
    // Summed from the items, because the vICMSDeson total also holds the amounts of items that do
    // not deduct it.
    const Decimal desonerado =
        Soma(d, QStringLiteral("imposto/ICMS/*/vICMSDeson"), [](xmlNode* det) {
            return Valor(det, QStringLiteral("imposto/ICMS/*/indDeduzDeson")) == u"1";
        });
    const Decimal composto = v("vProd") - v("vDesc") - desonerado + v("vST") + v("vFCPST") +
                             v("vFrete") + v("vSeg") + v("vOutro") + v("vII") + v("vIPI") +
                             v("vIPIDevol") + Le(Valor(tot, QStringLiteral("ISSQNtot/vServ")));
    // With vProd 100.00, vDesc 10.00 and vFrete 5.00, vNF must be exactly 95.00. The totals used
    // here are checked against the items by TotaisDoICMS(), which runs earlier.
    if (!Igual(v("vNF"), composto))
        return Rejeita(RegraSefaz::TotalDaNota, 610,
                       QStringLiteral("Total da NF difere do somatório dos Valores compõe o "
                                      "valor Total da NF."));
    return {};
}

// IBSCBSTot field -> its sum in each det's imposto/IBSCBS.
const char* const kTotaisIBSCBS[][2] = {
    {"vBCIBSCBS", "gIBSCBS/vBC"},
    {"gIBS/gIBSUF/vDif", "gIBSCBS/gIBSUF/gDif/vDif"},
    {"gIBS/gIBSUF/vDevTrib", "gIBSCBS/gIBSUF/gDevTrib/vDevTrib"},
    {"gIBS/gIBSUF/vIBSUF", "gIBSCBS/gIBSUF/vIBSUF"},
    {"gIBS/gIBSMun/vDif", "gIBSCBS/gIBSMun/gDif/vDif"},
    {"gIBS/gIBSMun/vDevTrib", "gIBSCBS/gIBSMun/gDevTrib/vDevTrib"},
    {"gIBS/gIBSMun/vIBSMun", "gIBSCBS/gIBSMun/vIBSMun"},
    {"gIBS/vIBS", "gIBSCBS/vIBS"},
    {"gIBS/vCredPres", "gCredPresOper/gIBSCredPres/vCredPres"},
    {"gIBS/vCredPresCondSus", "gCredPresOper/gIBSCredPres/vCredPresCondSus"},
    {"gCBS/vDif", "gIBSCBS/gCBS/gDif/vDif"},
    {"gCBS/vDevTrib", "gIBSCBS/gCBS/gDevTrib/vDevTrib"},
    {"gCBS/vCBS", "gIBSCBS/gCBS/vCBS"},
    {"gCBS/vCredPres", "gCredPresOper/gCBSCredPres/vCredPres"},
    {"gCBS/vCredPresCondSus", "gCredPresOper/gCBSCredPres/vCredPresCondSus"},
    {"gMono/vIBSMono", "gIBSCBSMono/gMonoPadrao/vIBSMono"},
    {"gMono/vCBSMono", "gIBSCBSMono/gMonoPadrao/vCBSMono"},
    {"gMono/vIBSMonoReten", "gIBSCBSMono/gMonoReten/vIBSMonoReten"},
    {"gMono/vCBSMonoReten", "gIBSCBSMono/gMonoReten/vCBSMonoReten"},
    {"gMono/vIBSMonoRet", "gIBSCBSMono/gMonoRet/vIBSMonoRet"},
    {"gMono/vCBSMonoRet", "gIBSCBSMono/gMonoRet/vCBSMonoRet"},
    {"gEstornoCred/vIBSEstCred", "gEstornoCred/vIBSEstCred"},
    {"gEstornoCred/vCBSEstCred", "gEstornoCred/vCBSEstCred"},
};

// Own codes: the authority's codes for these checks are not at hand.
Resultado TotaisDoIBSCBS(const Documento& d) {
    // The group is optional: a document without it passes, whatever its items hold.
    xmlNode* tot = No(d.inf, {QStringLiteral("total"), QStringLiteral("IBSCBSTot")});
    if (!tot)
        return {};
    // One item with an IBSCBS group is enough to justify the totals.
    bool algum = false;
    for (xmlNode* det : d.itens)
        algum = algum || Tem(det, QStringLiteral("imposto/IBSCBS"));
    if (!algum)
        return Rejeita(RegraSefaz::TotaisDoIBSCBS, 992,
                       QStringLiteral("Grupo de totais do IBS e da CBS informado sem item com IBS "
                                      "e CBS"));
    for (const auto& t : kTotaisIBSCBS) {
        // A path inside the totals group, such as gIBS/vIBS. Only the fields present are checked,
        // and the path goes into the rejection's text to tell which one differs, since they share
        // a code.
        const QString campo = QString::fromLatin1(t[0]);
        if (!Tem(tot, campo))
            continue;
        if (!Igual(Le(Valor(tot, campo)),
                   Soma(d, QStringLiteral("imposto/IBSCBS/") + QLatin1String(t[1]))))
            return Rejeita(RegraSefaz::TotaisDoIBSCBS, 991,
                           QStringLiteral("Total do IBS e da CBS difere do somatório dos itens (") +
                               campo + u')');
    }
    return {};
}

Resultado Pagamento(const Documento& d) {
    if (!d.nfce)
        return {};
    const RegraSefaz r = RegraSefaz::Pagamento;
    xmlNode* pag = No(d.inf, {QStringLiteral("pag")});
    Decimal pago;
    bool algum = false;
    // Adds up every payment and notes whether any is of a type other than 90. With no detPag at
    // all, or only type 90, `algum` stays false and the document gets 769 before any amount is
    // compared.
    for (xmlNode* det : Filhos(pag, "detPag")) {
        algum = algum || Valor(det, QStringLiteral("tPag")) != u"90";
        pago = pago + Le(Valor(det, QStringLiteral("vPag")));
    }
    if (!algum)
        return Rejeita(r, 769, QStringLiteral("NFC-e deve possuir o grupo de Formas de Pagamento"));
    const Decimal vNF = Le(Valor(d.inf, QStringLiteral("total/ICMSTot/vNF")));
    // From here the amounts are compared exactly. For a vNF of 10.00, payments of 9.99 give 865;
    // payments of 15.00 need a vTroco, or give 866, and it must be 5.00, or they give 869.
    if (Compara(pago, vNF) < 0)
        return Rejeita(r, 865, QStringLiteral("Total dos pagamentos menor que o total da nota"));
    const bool comTroco = Tem(pag, QStringLiteral("vTroco"));
    if (Compara(pago, vNF) > 0 && !comTroco)
        return Rejeita(r, 866,
                       QStringLiteral("Ausência de troco quando o valor dos pagamentos informados "
                                      "for maior que o total da nota"));
    // Also reached when the payments equal the total, where a vTroco is allowed if it is zero.
    if (comTroco && !Igual(Le(Valor(pag, QStringLiteral("vTroco"))), pago - vNF))
        return Rejeita(r, 869, QStringLiteral("Valor do troco incorreto"));
    return {};
}

// The RSA-SHA1 signature (Base64) of `texto` by the certificate (Base64 DER).
bool AssinaturaConfere(const QByteArray& texto, const QString& assinatura,
                       const QString& certificado) {
    const QByteArray der = QByteArray::fromBase64(certificado.toLatin1());
    // d2i_X509 moves the pointer it is given, so it gets one of its own.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, long(der.size())),
                                                     &X509_free);
    // Bytes that are not a certificate count as a signature that does not match.
    if (!x509)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(X509_get_pubkey(x509.get()),
                                                              &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray bruta = QByteArray::fromBase64(assinatura.toLatin1());
    // The && order keeps a null key or context from reaching OpenSSL. Only a return of 1 is a
    // match; 0 and negative values are both failures.
    return chave && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(bruta.constData()),
                            size_t(bruta.size()),
                            reinterpret_cast<const unsigned char*>(texto.constData()),
                            size_t(texto.size())) == 1;
}

// The recipient as the offline QR code names it: type and identification.
QStringList Destinatario(const Documento& d) {
    // The first identification found wins: foreign id, then CPF, then CNPJ. With none, both
    // entries are empty, and the QR code's two fields must be empty as well.
    xmlNode* dest = No(d.inf, {QStringLiteral("dest")});
    if (!Valor(dest, QStringLiteral("idEstrangeiro")).isEmpty())
        return {QStringLiteral("3"), Valor(dest, QStringLiteral("idEstrangeiro"))};
    if (Tem(dest, QStringLiteral("CPF")))
        return {QStringLiteral("2"), Valor(dest, QStringLiteral("CPF"))};
    if (Tem(dest, QStringLiteral("CNPJ")))
        return {QStringLiteral("1"), Valor(dest, QStringLiteral("CNPJ"))};
    return {QString(), QString()};
}

// Checks from the outside in: address, form of the query, key, version, number of fields, then the
// fields themselves. Each step relies on the ones before it, above all the later at() calls on the
// count check, so the order matters.
Resultado QRCode(const Documento& d, const EnderecosQRCode& enderecos) {
    if (!d.nfce)
        return {};
    const RegraSefaz r = RegraSefaz::QRCode;
    const QString qr = Valor(d.nfe, QStringLiteral("infNFeSupl/qrCode"));
    if (qr.isEmpty())
        return Rejeita(r, 394, QStringLiteral("Nota Fiscal sem a informação do QR-Code"));
    const bool producao = d.ide_("tpAmb") == u"1";
    // Everything before the first "?" must equal the address of the document's own environment,
    // character for character.
    if (qr.section(u'?', 0, 0) != (producao ? enderecos.producao : enderecos.homologacao))
        return Rejeita(r, 395,
                       QStringLiteral("Endereço do site da UF da Consulta via QR-Code diverge do "
                                      "previsto"));
    const QString consulta = qr.section(u'?', 1);
    const auto falta = [r](const QString& parametro) {
        return Rejeita(r, 396,
                       QStringLiteral("Parâmetro do QR-Code inexistente (") + parametro + u')');
    };
    const auto diverge = [r](const QString& parametro) {
        return Rejeita(r, 397,
                       QStringLiteral("Parâmetro do QR-Code divergente da Nota Fiscal (") +
                           parametro + u')');
    };
    // A query in the older form, with named parameters from chNFe= on, is reported as a wrong
    // version; anything else as a missing key.
    if (!consulta.startsWith(u"p="))
        return consulta.startsWith(u"chNFe=")
                   ? Rejeita(r, 398,
                             QStringLiteral("Parâmetro nVersao do QR-Code difere do previsto"))
                   : falta(QStringLiteral("chAcesso"));
    // split() gives at least one part, even for an empty text, so at(0) is there.
    const QStringList partes = consulta.mid(2).split(u'|');
    if (partes.at(0).isEmpty())
        return falta(QStringLiteral("chAcesso"));
    if (partes.at(0) != d.chave())
        return diverge(QStringLiteral("chAcesso"));
    // value() gives an empty text when there is no second field, which ends in code 398 rather
    // than an index out of range.
    const QString versao = partes.value(1);
    if (versao != u"2" && versao != u"3")
        return Rejeita(r, 398, QStringLiteral("Parâmetro nVersao do QR-Code difere do previsto"));
    const bool offline = d.ide_("tpEmis") == u"9";
    // The fields expected, in order, for this version and type of emission. The list serves both
    // to check the count and to name the first one missing: four parts in an online version 2 code
    // lead to nomes.at(4), cHashQRCode.
    const QStringList nomes =
        versao == u"3"
            ? (offline ? QStringList{"chAcesso", "nVersao", "tpAmb", "dia", "vNF", "tpIdDest",
                                     "idDest", "assinatura"}
                       : QStringList{"chAcesso", "nVersao", "tpAmb"})
            : (offline ? QStringList{"chAcesso", "nVersao", "tpAmb", "dia", "vNF", "digVal",
                                     "cIdToken", "cHashQRCode"}
                       : QStringList{"chAcesso", "nVersao", "tpAmb", "cIdToken", "cHashQRCode"});
    if (partes.size() < nomes.size())
        return falta(nomes.at(partes.size()));
    // Extra fields are put down to tpEmis, since the offline form is the longer one.
    if (partes.size() > nomes.size())
        return diverge(QStringLiteral("tpEmis"));
    if (partes.at(2) != d.ide_("tpAmb"))
        return diverge(QStringLiteral("tpAmb"));
    if (!offline)
        return {};
    // The day of the month: "17" from a dhEmi that starts "2024-05-17".
    if (partes.at(3) != d.ide_("dhEmi").mid(8, 2))
        return diverge(QStringLiteral("dia"));
    // Compared as numbers, so 10.0 in the QR code matches 10.00 in the document.
    if (!Igual(Le(partes.at(4)), Le(Valor(d.inf, QStringLiteral("total/ICMSTot/vNF")))))
        return diverge(QStringLiteral("vNF"));
    const QString digest =
        Valor(d.nfe, QStringLiteral("Signature/SignedInfo/Reference/DigestValue"));
    // The QR code holds the hexadecimal of the digest's Base64 characters, not of the decoded
    // bytes: a text starting "ab" is written "6162". Either letter case is accepted.
    if (versao == u"2")
        return partes.at(5).compare(QString::fromLatin1(digest.toLatin1().toHex()),
                                    Qt::CaseInsensitive) == 0
                   ? Resultado()
                   : diverge(QStringLiteral("digVal"));
    const QStringList dest = Destinatario(d);
    if (partes.at(5) != dest.at(0))
        return diverge(QStringLiteral("tpIdDest"));
    // A CPF goes left-padded with zeros to the 14 characters of the field.
    QString id = partes.at(6);
    // "00012345678909" loses its three leading zeros before the comparison with the document's 11
    // digits; a CPF sent without padding is compared as it is.
    if (dest.at(0) == u"2" && id.size() == 14 && id.startsWith(QStringLiteral("000")))
        id = id.mid(3);
    if (id != dest.at(1))
        return diverge(QStringLiteral("idDest"));
    // Own code: the signature of the offline QR code checked against the
    // certificate that signed the document.
    const QByteArray assinado = consulta.mid(2, consulta.lastIndexOf(u'|') - 2).toUtf8();
    // The signed text runs from after "p=" to before the last "|", so it is all the fields but the
    // signature, which is the eighth part.
    if (!AssinaturaConfere(assinado, partes.at(7),
                           Valor(d.nfe, QStringLiteral("Signature/KeyInfo/X509Data/"
                                                       "X509Certificate"))))
        return Rejeita(r, 994, QStringLiteral("Assinatura do QR-Code difere da calculada"));
    return {};
}

} // namespace

// Gives the first rejection in the order of the table below, or an empty result when every rule
// that is on passes. `nfe` is the element that has infNFe as a child; without that child the nodes
// are null and the rules see empty fields.
std::optional<RejeicaoSefaz> VerificaRegras(_xmlNode* nfe, const EnderecosQRCode& enderecos,
                                            const std::set<RegraSefaz>& desligadas) {
    Documento d;
    d.nfe = nfe;
    d.inf = No(nfe, {QStringLiteral("infNFe")});
    d.ide = No(d.inf, {QStringLiteral("ide")});
    d.itens = Filhos(d.inf, "det");
    // Model 65 turns on the rules that concern only the NFC-e; for other models those pass at
    // once.
    d.nfce = d.ide_("mod") == u"65";
    // The order decides what a document with several errors gets: a wrong key and a wrong total
    // give the key's 502. The lambdas hold `d` and `enderecos` by reference and are run only
    // inside this call.
    const std::pair<RegraSefaz, std::function<Resultado()>> regras[] = {
        {RegraSefaz::ChaveDeAcesso, [&] { return ChaveDeAcesso(d); }},
        {RegraSefaz::UFDoEmitente, [&] { return UFDoEmitente(d); }},
        {RegraSefaz::CNPJDoEmitente, [&] { return CNPJDoEmitente(d); }},
        {RegraSefaz::CodigoNumerico, [&] { return CodigoNumerico(d); }},
        {RegraSefaz::Contingencia, [&] { return Contingencia(d); }},
        {RegraSefaz::DocumentoDoDestinatario, [&] { return DocumentoDoDestinatario(d); }},
        {RegraSefaz::OperacaoNFCe, [&] { return OperacaoNFCe(d); }},
        {RegraSefaz::GTIN, [&] { return GTIN(d); }},
        {RegraSefaz::ValorDoItem, [&] { return ValorDoItem(d); }},
        {RegraSefaz::TotaisDoICMS, [&] { return TotaisDoICMS(d); }},
        {RegraSefaz::TotalDaNota, [&] { return TotalDaNota(d); }},
        {RegraSefaz::TotaisDoIBSCBS, [&] { return TotaisDoIBSCBS(d); }},
        {RegraSefaz::Pagamento, [&] { return Pagamento(d); }},
        {RegraSefaz::QRCode, [&] { return QRCode(d, enderecos); }},
    };
    // A rule in `desligadas` is not run at all, which lets a document that breaks it go on to the
    // later rules.
    for (const auto& [regra, verifica] : regras)
        if (!desligadas.count(regra))
            if (Resultado r = verifica())
                return r;
    return {};
}

} // namespace velk::teste
