/*
 * Fills in-memory tables with the printable values of a fiscal document, an event or a number
 * voiding, and hands them to the report as datasets. The constructor creates the tables and
 * defines their fields, except for Eventos and Inutilizacao, whose loaders define them.
 * CarregaDadosNFe runs the document loaders; they reset their table through Novo, read FNFe and
 * take print settings from FDANFEClassOwner. Order matters: the recipient loader reads the model
 * that CarregaIdentificacao stored, and the product loader wants Parametros open. Apart from
 * Parametros, a loader without its source object leaves an open table with no rows.
 */
#include "UFisNFeFRClass.h"

#include "UCaminhos.h"
#include "UCurrency.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisConversaoEvento.h"
#include "UFisConversaoProduto.h"
#include "UFisDFeException.h"
#include "UFisEnvEvento.h"
#include "UFisInutNFe.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeDANFCEClass.h"

#include <QFile>
#include <QFileInfo>

namespace velk {

using T = TTipoCampo;

namespace {

// Two kinds of line break are in use. Blocks such as the address, the consumer text and the
// product name break with the lone CR, while the status messages and the additional information
// break with CRLF.
const QString kCR = QStringLiteral("\r");
const QString kCRLF = QStringLiteral("\r\n");

// Float fields take a double, so amounts are converted here as the last step. Sums are made in
// Currency first, as with vTotPago.
double D(Currency c) {
    return c.ParaDouble();
}

// Punctuation, letters and spaces are dropped, so "12.345-6" gives "123456" and a text without
// digits gives an empty string.
QString Somente(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c.isDigit())
            r += c;
    return r;
}

// Overload for Currency. The one in textos_danfe takes a double, and after the using directive
// below both are visible, so the argument type decides which runs. Rates such as pICMS and pIPI go
// through here too and also print with two decimals.
QString Moeda(Currency c) {
    return c.ParaTextoBr(2);
}

// The value is a date and time counted in days. An invalid result becomes a null variant, so the
// date field stays null instead of holding an invalid QDateTime.
QVariant DataHoraOuNulo(double dias) {
    const QDateTime m = DiasParaDataHora(dias);
    return m.isValid() ? QVariant(m) : QVariant();
}

// Zero stands for "no date" and is tested before the conversion, so it prints as nothing rather
// than as the start of the day count.
QString TextoDataHora(double dias) {
    return dias == 0 ? QString() : textos_danfe::DataHora(DiasParaDataHora(dias));
}

// These names are the keys of Tabela(), and the constructor creates one table per entry. A name
// missing here makes the DefineCampos calls or a loader throw. The order is also the one Tabelas()
// returns.
const QStringList kOrdemCriacao = {
    QStringLiteral("Identificacao"),  QStringLiteral("Emitente"),
    QStringLiteral("Destinatario"),   QStringLiteral("DadosProdutos"),
    QStringLiteral("Parametros"),     QStringLiteral("Duplicatas"),
    QStringLiteral("CalculoImposto"), QStringLiteral("Transportador"),
    QStringLiteral("Veiculo"),        QStringLiteral("Volumes"),
    QStringLiteral("Eventos"),        QStringLiteral("ISSQN"),
    QStringLiteral("Fatura"),         QStringLiteral("LocalRetirada"),
    QStringLiteral("LocalEntrega"),   QStringLiteral("InformacoesAdicionais"),
    QStringLiteral("Pagamento"),      QStringLiteral("Inutilizacao")};

// Holds the same names as kOrdemCriacao in the order the report receives them, with Parametros and
// Duplicatas moved towards the end. A new table has to be added to both lists: present here but
// not there, SetDataSetsToFrxReport would throw.
const QStringList kOrdemRelatorio = {
    QStringLiteral("Identificacao"),  QStringLiteral("Emitente"),
    QStringLiteral("Destinatario"),   QStringLiteral("DadosProdutos"),
    QStringLiteral("CalculoImposto"), QStringLiteral("Transportador"),
    QStringLiteral("Veiculo"),        QStringLiteral("Volumes"),
    QStringLiteral("Eventos"),        QStringLiteral("ISSQN"),
    QStringLiteral("Fatura"),         QStringLiteral("LocalRetirada"),
    QStringLiteral("LocalEntrega"),   QStringLiteral("InformacoesAdicionais"),
    QStringLiteral("Pagamento"),      QStringLiteral("Parametros"),
    QStringLiteral("Duplicatas"),     QStringLiteral("Inutilizacao")};

// Field list shared by issuer, recipient and the pickup and delivery places. The caller names the
// document field, CNPJ or CNPJCPF, and sizes it and the IE. The constructor inserts by position
// into this list, so the document must stay first and XNome second.
QList<TDefCampo> CamposEndereco(const QString& documento, int tamanhoDocumento, int tamanhoIE) {
    return {{documento, T::Texto, tamanhoDocumento}, {QStringLiteral("XNome"), T::Texto, 60},
            {QStringLiteral("XLgr"), T::Texto, 60},  {QStringLiteral("Nro"), T::Texto, 60},
            {QStringLiteral("XCpl"), T::Texto, 60},  {QStringLiteral("XBairro"), T::Texto, 60},
            {QStringLiteral("CMun"), T::Texto, 7},   {QStringLiteral("XMun"), T::Texto, 60},
            {QStringLiteral("UF"), T::Texto, 2},     {QStringLiteral("CEP"), T::Texto, 9},
            {QStringLiteral("CPais"), T::Texto, 4},  {QStringLiteral("XPais"), T::Texto, 60},
            {QStringLiteral("Fone"), T::Texto, 17},  {QStringLiteral("IE"), T::Texto, tamanhoIE}};
}

// Shorthand for a run of fields of one type, given as name and size pairs. The names pass through
// fromLatin1, so they have to be plain Latin-1 literals.
QList<TDefCampo> Textos(std::initializer_list<std::pair<const char*, int>> campos,
                        T tipo = T::Texto) {
    QList<TDefCampo> r;
    for (const auto& [nome, tamanho] : campos)
        r.append({QString::fromLatin1(nome), tipo, tamanho});
    return r;
}

// Same shorthand for numeric fields, which carry size 0 because the size is given for texts.
QList<TDefCampo> Floats(std::initializer_list<const char*> campos) {
    QList<TDefCampo> r;
    for (const char* nome : campos)
        r.append({QString::fromLatin1(nome), T::Float, 0});
    return r;
}

} // namespace

// ---- texts ------------------------------------------------------------------------

namespace textos_danfe {

// The double goes through Currency first, so both Moeda overloads end in the same formatting.
QString Moeda(double valor) {
    return Currency::DeDouble(valor).ParaTextoBr(2);
}

// An invalid moment prints as an empty text, which lets callers pass a converted date without
// checking it first.
QString Data(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString DataHora(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// Formatting depends on the digit count alone: 11 or 14 digits are formatted. With another count,
// 12 for example, the text comes back exactly as received, punctuation included, so unusual or
// empty documents are not altered.
QString Documento(const QString& cnpjcpf) {
    const QString d = Somente(cnpjcpf);
    if (d.size() == 11 || d.size() == 14)
        return FormatarCNPJouCPF(d);
    return cnpjcpf;
}

// Unlike Documento, this pads on the left to 14 digits, which restores leading zeros: 13 digits
// gain one zero. An empty text therefore reaches the formatter as fourteen zeros. rightJustified
// does not cut, so longer input keeps its length.
QString CNPJ(const QString& cnpj) {
    return FormatarCNPJouCPF(Somente(cnpj).rightJustified(14, u'0'));
}

// The code arrives as an integer and so has lost its leading zeros.
QString CEP(int cep) {
    QString d = QString::number(cep);
    // Five digits are taken as a code without its suffix and filled on the right: 12345 becomes
    // 12345-000. Other lengths are filled on the left: 1234567 becomes 01234-567, and zero becomes
    // 00000-000.
    d = d.size() == 5 ? d.leftJustified(8, u'0') : d.rightJustified(8, u'0');
    return d.left(5) + u'-' + d.mid(5);
}

// Formats by the number of digits left once punctuation and leading zeros are gone. The branches
// run from short to long, so each length test can rely on the smaller lengths having returned
// already.
QString Fone(const QString& fone) {
    const QString digitos = Somente(fone);
    // The count of zeros is kept, not just skipped, because the ten-digit case needs to know
    // whether the number was written with one. An input of zeros alone ends up with no digits and
    // returns an empty text.
    qsizetype zeros = 0;
    while (zeros < digitos.size() && digitos.at(zeros) == u'0')
        ++zeros;
    const QString d = digitos.mid(zeros);
    const auto n = d.size();
    if (n == 0)
        return {};
    // Local numbers split before the last four digits, so 1234567 gives 123-4567. Four digits or
    // fewer, such as an extension, stay whole.
    if (n <= 8)
        return n <= 4 ? d : d.left(n - 4) + u'-' + d.right(4);
    if (n == 9)
        return d.left(5) + u'-' + d.mid(5);
    // Ten digits are normally area code plus eight: 1133334444 gives (11)3333-4444, and so does
    // 01133334444 once its zero is gone. But 08001234567 leaves 8001234567, whose second and third
    // digits are 00, so it prints as 0800-123-4567. Without the zeros test, a plain 8001234567
    // would take that form too.
    if (n == 10) {
        // Toll-free and similar numbers written with their leading zero.
        if (zeros > 0 && d.mid(1, 2) == QStringLiteral("00"))
            return u'0' + d.left(3) + u'-' + d.mid(3, 3) + u'-' + d.mid(6);
        return u'(' + d.left(2) + u')' + d.mid(2, 4) + u'-' + d.mid(6);
    }
    // Area code plus a nine-digit number: 11933334444 gives (11)93333-4444.
    if (n == 11)
        return u'(' + d.left(2) + u')' + d.mid(2, 5) + u'-' + d.mid(7);
    // Twelve digits are read as country code, area code and eight digits: 551133334444 gives
    // +55(11)3333-4444.
    if (n == 12)
        return u'+' + d.left(2) + u'(' + d.mid(2, 2) + u')' + d.mid(4, 4) + u'-' + d.mid(8);
    // Thirteen digits or more land here. The last group takes all that remains, so extra digits
    // are printed, not lost.
    return u'+' + d.left(2) + u'(' + d.mid(2, 2) + u')' + d.mid(4, 5) + u'-' + d.mid(9);
}

// The result is in upper case without accents. "São d'Água/SP" gives "SAO D'AGUASP": accented
// letters map to their base letter, apostrophe, hyphen and space stay, and the slash is dropped
// without leaving a space.
QString RemoverAcentos(const QString& texto) {
    static const QString grupos[][2] = {{QStringLiteral("ÀÁÂÃÄÅàáâãäå"), QStringLiteral("A")},
                                        {QStringLiteral("Çç"), QStringLiteral("C")},
                                        {QStringLiteral("ÈÉÊËèéêë"), QStringLiteral("E")},
                                        {QStringLiteral("ÌÍÎÏìíîï"), QStringLiteral("I")},
                                        {QStringLiteral("Ññ"), QStringLiteral("N")},
                                        {QStringLiteral("ÒÓÔÕÖòóôõö"), QStringLiteral("O")},
                                        {QStringLiteral("ÙÚÛÜùúûü"), QStringLiteral("U")},
                                        {QStringLiteral("ÝýÿY"), QStringLiteral("Y")}};
    QString r;
    for (QChar c : texto) {
        bool trocado = false;
        for (const auto& g : grupos) {
            if (g[0].contains(c)) {
                r += g[1];
                trocado = true;
                break;
            }
        }
        if (trocado)
            continue;
        // What reaches this point is in none of the groups. A character outside ASCII becomes a
        // space, so a letter written as base plus combining accent yields the letter followed by a
        // space. Other ASCII signs, including line breaks, are dropped.
        const char16_t u = c.unicode();
        if (u >= 128)
            r += u' ';
        else if (c.isLetterOrNumber() || u == u' ' || u == u'\'' || u == u'-')
            r += c.toUpper();
    }
    return r;
}

} // namespace textos_danfe

using namespace textos_danfe;

// ---- the data module --------------------------------------------------------------

TFisNFeFRClass::TFisNFeFRClass(QObject* AOwner) {
    // A null AOwner and an object of another class both give a null cast, so both are refused
    // here. The loaders use the pointer without testing it, so the owner has to stay alive as long
    // as the tables are being filled.
    FDANFEClassOwner = dynamic_cast<TFisNFeDANFCEClass*>(AOwner);
    if (!FDANFEClassOwner)
        throw EFisNFeException(QStringLiteral("AOwner deve ser do tipo TFisDFeDANFeReport"));
    // The tables must exist before the Tabela() calls below, which throw for an unknown name.
    // Being held by pointer, they keep their address while the list grows, so references and the
    // pointers given to the report stay good.
    for (const QString& nome : kOrdemCriacao)
        FTabelas.push_back(std::make_unique<TFisTabelaMemoria>(nome));

    // The names defined here must match the ones the loaders pass to SetCampo. Codes and numbers
    // are kept as text, ready to print. DEmi has 19 characters because the NFC-e prints dd/MM/yyyy
    // HH:mm:ss there, while DSaiEnt needs 10 for the date alone.
    Tabela(QStringLiteral("Identificacao"))
        .DefineCampos({{QStringLiteral("Id"), T::Texto, 44},
                       {QStringLiteral("Versao"), T::Float, 0},
                       {QStringLiteral("Chave"), T::Texto, 60},
                       {QStringLiteral("cUF"), T::Texto, 2},
                       {QStringLiteral("cNF"), T::Texto, 9},
                       {QStringLiteral("NatOp"), T::Texto, 60},
                       {QStringLiteral("IndPag"), T::Texto, 1},
                       {QStringLiteral("Mod_"), T::Texto, 2},
                       {QStringLiteral("Serie"), T::Texto, 3},
                       {QStringLiteral("NNF"), T::Texto, 11},
                       {QStringLiteral("DEmi"), T::Texto, 19},
                       {QStringLiteral("DSaiEnt"), T::Texto, 10},
                       {QStringLiteral("TpNF"), T::Texto, 1},
                       {QStringLiteral("CMunFG"), T::Texto, 7},
                       {QStringLiteral("TpImp"), T::Texto, 1},
                       {QStringLiteral("TpEmis"), T::Texto, 1},
                       {QStringLiteral("CDV"), T::Texto, 1},
                       {QStringLiteral("TpAmb"), T::Texto, 1},
                       {QStringLiteral("FinNFe"), T::Texto, 1},
                       {QStringLiteral("ProcEmi"), T::Texto, 1},
                       {QStringLiteral("VerProc"), T::Texto, 6},
                       {QStringLiteral("HoraSaida"), T::Texto, 10},
                       {QStringLiteral("MensagemFiscal"), T::Texto, 200},
                       {QStringLiteral("URL"), T::Texto, 1000},
                       {QStringLiteral("xPed"), T::Texto, 20}});

    QList<TDefCampo> emitente = CamposEndereco(QStringLiteral("CNPJ"), 18, 15);
    // Position 2 is right after the document and XNome, so the trade name follows the name. A
    // change to the start of CamposEndereco would move it.
    emitente.insert(2, {QStringLiteral("XFant"), T::Texto, 60});
    emitente += {{QStringLiteral("IM"), T::Texto, 15},
                 {QStringLiteral("IEST"), T::Texto, 15},
                 {QStringLiteral("CRT"), T::Texto, 1},
                 {QStringLiteral("DESCR_CST"), T::Texto, 30},
                 {QStringLiteral("DADOS_ENDERECO"), T::Texto, 1000}};
    Tabela(QStringLiteral("Emitente")).DefineCampos(emitente);

    // The document field also receives idEstrangeiro, not just a formatted CNPJ or CPF. Consumidor
    // holds the whole multi-line block that CarregaDestinatario builds for the NFC-e.
    QList<TDefCampo> destinatario = CamposEndereco(QStringLiteral("CNPJCPF"), 20, 18);
    destinatario.append({QStringLiteral("Consumidor"), T::Texto, 400});
    Tabela(QStringLiteral("Destinatario")).DefineCampos(destinatario);

    QList<TDefCampo> produtos = Textos({{"CProd", 60},
                                        {"cEAN", 60},
                                        {"XProd", 120},
                                        {"infAdProd", 1000},
                                        {"NCM", 9},
                                        {"EXTIPI", 8},
                                        {"genero", 8},
                                        {"CFOP", 4},
                                        {"UCom", 6}});
    // Quantities and unit prices stay numeric here. The amounts are text because the loader stores
    // them already formatted, and Quantidade and ValorUnitario further down are the printable
    // twins of QCom and VUnCom.
    produtos +=
        {{QStringLiteral("QCom"), T::Float, 0},   {QStringLiteral("VUnCom"), T::Float, 0},
         {QStringLiteral("VProd"), T::Texto, 18}, {QStringLiteral("cEANTrib"), T::Texto, 60},
         {QStringLiteral("UTrib"), T::Texto, 6},  {QStringLiteral("QTrib"), T::Float, 0},
         {QStringLiteral("vUnTrib"), T::Float, 0}};
    produtos += Textos({{"vFrete", 18},       {"vOutro", 18},          {"vSeg", 18},
                        {"vDesc", 18},        {"ORIGEM", 1},           {"CST", 3},
                        {"vBC", 18},          {"pICMS", 18},           {"vICMS", 18},
                        {"vIPI", 18},         {"vIPIDevol", 18},       {"pIPI", 18},
                        {"VTotTrib", 18},     {"ChaveNFe", 50},        {"vISSQN", 18},
                        {"vBcISSQN", 18},     {"vBcST", 18},           {"pMVAST", 18},
                        {"pICMSST", 18},      {"vICMSST", 18},         {"DescricaoProduto", 10000},
                        {"Unidade", 14},      {"Quantidade", 50},      {"ValorUnitario", 50},
                        {"ValorLiquido", 18}, {"ValorAcrescimos", 18}, {"ValorDescontos", 18},
                        {"xPed", 15},         {"nItemPed", 6}});
    Tabela(QStringLiteral("DadosProdutos")).DefineCampos(produtos);

    // One row of settings and status texts for the whole print, with values from both the owner
    // and the document.
    Tabela(QStringLiteral("Parametros"))
        .DefineCampos({{QStringLiteral("poscanhoto"), T::Texto, 1},
                       {QStringLiteral("ResumoCanhoto"), T::Texto, 200},
                       {QStringLiteral("Mensagem0"), T::Texto, 60},
                       {QStringLiteral("Imagem"), T::Texto, 256},
                       {QStringLiteral("Sistema"), T::Texto, 300},
                       {QStringLiteral("Usuario"), T::Texto, 60},
                       {QStringLiteral("Site"), T::Texto, 60},
                       {QStringLiteral("Email"), T::Texto, 60},
                       {QStringLiteral("Desconto"), T::Texto, 60},
                       {QStringLiteral("TotalLiquido"), T::Texto, 60},
                       {QStringLiteral("ChaveAcesso_Descricao"), T::Texto, 90},
                       {QStringLiteral("Contingencia_ID"), T::Texto, 36},
                       {QStringLiteral("Contingencia_Descricao"), T::Texto, 60},
                       {QStringLiteral("Contingencia_Valor"), T::Texto, 60},
                       {QStringLiteral("LinhasPorPagina"), T::Inteiro, 0},
                       {QStringLiteral("LogoExpandido"), T::Texto, 1},
                       {QStringLiteral("DESCR_CST"), T::Texto, 30},
                       {QStringLiteral("ConsultaAutenticidade"), T::Texto, 300},
                       {QStringLiteral("sDisplayFormat"), T::Texto, 25},
                       {QStringLiteral("iFormato"), T::Inteiro, 0},
                       {QStringLiteral("Casas_qCom"), T::Inteiro, 0},
                       {QStringLiteral("Casas_vUnCom"), T::Inteiro, 0},
                       {QStringLiteral("Mask_qCom"), T::Texto, 30},
                       {QStringLiteral("Mask_vUnCom"), T::Texto, 30},
                       {QStringLiteral("LogoCarregado"), T::Blob, 0},
                       {QStringLiteral("QrCodeCarregado"), T::Imagem, 1000},
                       {QStringLiteral("QrCodeLateral"), T::Texto, 1},
                       {QStringLiteral("ImprimeEm1Linha"), T::Texto, 1},
                       {QStringLiteral("ImprimeEmDuasLinhas"), T::Texto, 1},
                       {QStringLiteral("DescricaoViaEstabelec"), T::Texto, 30},
                       {QStringLiteral("QtdeItens"), T::Inteiro, 0},
                       {QStringLiteral("ExpandirDadosAdicionaisAuto"), T::Texto, 1},
                       {QStringLiteral("ImprimeDescAcrescItem"), T::Inteiro, 0},
                       {QStringLiteral("nProt"), T::Texto, 30},
                       {QStringLiteral("dhRecbto"), T::DataHora, 0},
                       {QStringLiteral("poscanhotolayout"), T::Texto, 1},
                       {QStringLiteral("ExibeICMSDesoneradoComoDesconto"), T::Booleano, 0}});

    // The fields are defined even though the loader adds no rows, so the dataset handed to the
    // report has its full structure. The same holds for Fatura.
    Tabela(QStringLiteral("Duplicatas"))
        .DefineCampos({{QStringLiteral("NDup"), T::Texto, 60},
                       {QStringLiteral("DVenc"), T::Texto, 10},
                       {QStringLiteral("VDup"), T::Float, 0},
                       {QStringLiteral("ChaveNFe"), T::Texto, 50}});

    QList<TDefCampo> imposto =
        Floats({"VBC", "VICMS", "VBCST", "VST", "VProd", "VFrete", "VSeg", "VDesc", "vICMSDeson",
                "VII", "VIPI", "VPIS", "VCOFINS", "VOutro", "VNF", "VTotTrib", "VTribPerc"});
    imposto.append({QStringLiteral("VTribFonte"), T::Texto, 100});
    imposto +=
        Floats({"vTotPago", "vTroco", "ValorApagar", "VFCP", "VFCPST", "VFCPSTRet", "VIPIDevol"});
    Tabela(QStringLiteral("CalculoImposto")).DefineCampos(imposto);

    Tabela(QStringLiteral("Transportador"))
        .DefineCampos(Textos({{"ModFrete", 20},
                              {"CNPJCPF", 18},
                              {"XNome", 60},
                              {"IE", 15},
                              {"XEnder", 60},
                              {"XMun", 60},
                              {"UF", 2}}));
    Tabela(QStringLiteral("Veiculo")).DefineCampos(Textos({{"PLACA", 8}, {"UF", 2}, {"RNTC", 20}}));
    QList<TDefCampo> volumes = {{QStringLiteral("QVol"), T::Float, 0}};
    volumes += Textos({{"Esp", 60}, {"Marca", 60}, {"NVol", 60}});
    volumes += Floats({"PesoL", "PesoB"});
    Tabela(QStringLiteral("Volumes")).DefineCampos(volumes);
    Tabela(QStringLiteral("ISSQN"))
        .DefineCampos(Floats({"vSERV", "vBC", "vISS", "vDescIncond", "vISSRet"}));
    QList<TDefCampo> fatura = {{QStringLiteral("iForma"), T::Inteiro, 0},
                               {QStringLiteral("Pagamento"), T::Texto, 20},
                               {QStringLiteral("nFat"), T::Texto, 60}};
    fatura += Floats({"vOrig", "vDesc", "vLiq"});
    Tabela(QStringLiteral("Fatura")).DefineCampos(fatura);
    // Both places share one definition because the CarregaLocal template fills both tables.
    const QList<TDefCampo> local = CamposEndereco(QStringLiteral("CNPJ"), 18, 15);
    Tabela(QStringLiteral("LocalRetirada")).DefineCampos(local);
    Tabela(QStringLiteral("LocalEntrega")).DefineCampos(local);
    Tabela(QStringLiteral("InformacoesAdicionais"))
        .DefineCampos({{QStringLiteral("OBS"), T::Texto, 6900},
                       {QStringLiteral("LinhasOBS"), T::Inteiro, 0},
                       {QStringLiteral("MensagemSEFAZ"), T::Texto, 200}});
    Tabela(QStringLiteral("Pagamento"))
        .DefineCampos({{QStringLiteral("tPag"), T::Texto, 50},
                       {QStringLiteral("vPag"), T::Float, 0},
                       {QStringLiteral("vTroco"), T::Float, 0},
                       {QStringLiteral("CNPJ"), T::Texto, 50},
                       {QStringLiteral("tBand"), T::Texto, 50},
                       {QStringLiteral("cAut"), T::Texto, 20}});
}

TFisNFeFRClass::~TFisNFeFRClass() = default;

// Linear search that ignores case. A wrong name raises EFisException instead of returning null, so
// callers can use the reference directly. The method is const, yet the table it returns can be
// changed.
TFisTabelaMemoria& TFisNFeFRClass::Tabela(const QString& nome) const {
    for (const auto& t : FTabelas)
        if (t->Nome().compare(nome, Qt::CaseInsensitive) == 0)
            return *t;
    throw EFisException(QStringLiteral("Tabela %1 não existe.").arg(nome));
}

// The pointers stay owned by FTabelas; callers must not delete them or keep them beyond the life
// of this object.
QList<TFisTabelaMemoria*> TFisNFeFRClass::Tabelas() const {
    QList<TFisTabelaMemoria*> r;
    for (const auto& t : FTabelas)
        r.append(t.get());
    return r;
}

// Resets a table for a new load: closed and opened again, with the fields defined in the
// constructor. Loaders call it before testing FNFe, so a load without a document replaces the
// previous contents with an open, empty table.
TFisTabelaMemoria& TFisNFeFRClass::Novo(const QString& nome) {
    TFisTabelaMemoria& t = Tabela(nome);
    t.Close();
    t.Open();
    return t;
}

void TFisNFeFRClass::SetDataSetsToFrxReport() {
    // The old list is cleared first so that a second call does not register the tables twice. The
    // report gets addresses of tables owned here, including tables that have not been loaded yet.
    FRelatorio.LimpaDataSets();
    for (const QString& nome : kOrdemRelatorio)
        FRelatorio.AdicionaDataSet(&Tabela(nome));
}

void TFisNFeFRClass::CarregaDadosNFe() {
    // Parametros comes first because CarregaDadosProdutos would otherwise load it itself, and
    // CarregaIdentificacao must precede CarregaDestinatario, which reads Mod_ from its row. Events
    // and voidings are not part of this run and have their own entry points.
    CarregaParametros();
    CarregaIdentificacao();
    CarregaEmitente();
    CarregaDestinatario();
    CarregaDadosProdutos();
    CarregaCalculoImposto();
    CarregaTransportador();
    CarregaVeiculo();
    CarregaVolumes();
    CarregaDuplicatas();
    CarregaISSQN();
    CarregaLocalRetirada();
    CarregaLocalEntrega();
    CarregaFatura();
    CarregaPagamento();
    CarregaInformacoesAdicionais();
}

// ---- Parametros ---------------------------------------------------------------------

void TFisNFeFRClass::CarregaParametros() {
    // One row is written even without a document, since the settings of the owner are needed then
    // too. The first half works out the texts that depend on the document; the second half stores
    // everything.
    const TFisNFeDANFCEClass& c = *FDANFEClassOwner;
    TFisTabelaMemoria& t = Novo(QStringLiteral("Parametros"));
    t.Append();
    QString mensagem0;
    QString consulta =
        QStringLiteral("Consulta de autenticidade no portal nacional da NF-e") + kCR +
        QStringLiteral("www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora");
    // Values that no branch below assigns go into the row as null, apart from contingenciaId,
    // which starts as an empty text.
    QVariant chaveDescricao, contingenciaId = QString(), contingenciaDescricao, contingenciaValor,
                             nProt, dhRecbto;
    QVariant qtdeItens;

    // A document without an ID counts as not loaded, so no status message, protocol or item count
    // is derived from it.
    if (FNFe && !FNFe->infNFe.ID.isEmpty()) {
        const TNFe& n = *FNFe;
        const int cStat = n.procNFe.cStat;
        // Adds a message on a line of its own. A cancelled document in the test environment ends
        // up with "SEM VALOR FISCAL", CRLF, "NFE CANCELADA"; the first message gets no break
        // before it.
        auto soma = [&](const QString& msg) {
            mensagem0 = (mensagem0 + (mensagem0.isEmpty() ? QString() : kCRLF) + msg).trimmed();
        };
        if (n.Ide.tpAmb == taHomologacao)
            soma(QStringLiteral("SEM VALOR FISCAL"));
        // The Cancelada flag of the owner marks the print as cancelled whatever status the
        // document itself carries.
        if (cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155 || c.Cancelada)
            soma(QStringLiteral("NFE CANCELADA"));
        if (cStat == 110 || cStat == 301 || cStat == 302 || cStat == 303)
            soma(QStringLiteral("NFe DENEGADA pelo Fisco"));
        // Either source of a protocol is enough to leave this warning out: the one set on the
        // owner or the one inside the document.
        if (c.Protocolo.isEmpty() && n.procNFe.nProt.isEmpty())
            soma(QStringLiteral("Sem Autorização de Uso da SEFAZ"));
        if (n.Ide.tpImp == tiSimplificado)
            soma(QStringLiteral("EMISSÃO NORMAL"));

        // The date part is empty when dhRecbto is zero, which leaves the protocol followed by a
        // space.
        const QString protocoloEData = n.procNFe.nProt + u' ' + TextoDataHora(n.procNFe.dhRecbto);
        // The emission type decides what the protocol area shows: a protocol, the contingency key
        // or a DPEC registration. A type without a case leaves these values at their defaults.
        switch (n.Ide.tpEmis) {
        case teNormal:
        case teSCAN:
        case teSVCAN:
        case teSVCRS:
        case teSVCSP:
            chaveDescricao = QStringLiteral("CHAVE DE ACESSO");
            contingenciaId = QString();
            if (c.Cancelada || cStat == 101 || cStat == 151 || cStat == 155)
                contingenciaDescricao = QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO");
            else if (cStat == 110 || cStat == 301 || cStat == 302 || cStat == 303)
                contingenciaDescricao = QStringLiteral("PROTOCOLO DE DENEGAÇÃO DE USO");
            else
                contingenciaDescricao = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
            // A protocol set on the owner wins over the one in the document. The fallback to the
            // document fills the same three values: the printed text, the number and the date.
            if (c.Protocolo.isEmpty()) {
                if (n.procNFe.nProt.isEmpty()) {
                    contingenciaValor = QStringLiteral("NFe sem Autorização de Uso da SEFAZ");
                } else {
                    contingenciaValor = protocoloEData;
                    nProt = n.procNFe.nProt;
                    dhRecbto = DataHoraOuNulo(n.procNFe.dhRecbto);
                }
            } else {
                contingenciaValor = c.Protocolo;
                // The expected form is "12345 - dd/MM/yyyy HH:mm:ss". The split is at the first
                // hyphen, so the number goes to nProt and the rest is parsed as the date. A date
                // in another form leaves dhRecbto null but keeps the number, and without a hyphen
                // the whole text is the number.
                const qsizetype hifen = c.Protocolo.indexOf(u'-');
                if (hifen >= 0) {
                    nProt = c.Protocolo.left(hifen).trimmed();
                    const QDateTime lido =
                        QDateTime::fromString(c.Protocolo.mid(hifen + 1).trimmed(),
                                              QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                    dhRecbto = lido.isValid() ? QVariant(lido) : QVariant();
                } else {
                    nProt = c.Protocolo.trimmed();
                    dhRecbto = QVariant();
                }
            }
            break;
        case teContingencia:
        case teFSDA: {
            // Here a second key is generated from the document data. It is stored raw in
            // Contingencia_ID and formatted in Contingencia_Valor, taking the place where the
            // other types show a protocol. The portal text is cleared as well.
            const QString chave = TFisNFe::GerarChaveContingencia(n);
            contingenciaId = chave;
            chaveDescricao = QStringLiteral("CHAVE DE ACESSO");
            contingenciaDescricao = QStringLiteral("DADOS DA NF-E");
            contingenciaValor = FormatarChaveAcesso(chave);
            consulta.clear();
            break;
        }
        case teDPEC:
            // A protocol in the document takes precedence over the DPEC registration. Without one,
            // the Protocolo of the owner is printed as the registration number, and if that is
            // empty too the value stays null.
            if (!n.procNFe.nProt.isEmpty()) {
                contingenciaDescricao = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
                contingenciaValor = protocoloEData;
            } else {
                contingenciaDescricao = QStringLiteral("NÚMERO DE REGISTRO DPEC");
                if (!c.Protocolo.isEmpty())
                    contingenciaValor = c.Protocolo;
            }
            break;
        case teOffLine:
            // No title is chosen for this type. The document may still be waiting for
            // authorization, in which case the number is empty; CarregaInformacoesAdicionais adds
            // the pending notice.
            contingenciaValor = protocoloEData;
            nProt = n.procNFe.nProt;
            dhRecbto = DataHoraOuNulo(n.procNFe.dhRecbto);
            break;
        }
        qtdeItens = n.Det.Count();
    }
    // The closing break is added only now because soma trims the text each time and would remove
    // it.
    if (!mensagem0.isEmpty())
        mensagem0 += QStringLiteral("\n\r");

    t.SetCampo(QStringLiteral("poscanhoto"), QString());
    t.SetCampo(QStringLiteral("ResumoCanhoto"), QString());
    t.SetCampo(QStringLiteral("Mensagem0"), mensagem0);
    // Without a logo both Imagem and LogoCarregado are left unset, so a report can test for null.
    if (!c.Logo().isEmpty())
        t.SetCampo(QStringLiteral("Imagem"), c.Logo());
    t.SetCampo(QStringLiteral("Sistema"),
               c.Sistema().isEmpty() ? QStringLiteral("Emitido por VELK NFCe") : c.Sistema());
    // The separator travels with the user name, so an empty user leaves no stray dash after the
    // system name.
    t.SetCampo(QStringLiteral("Usuario"),
               c.Usuario().isEmpty() ? QString() : QStringLiteral(" - ") + c.Usuario());
    t.SetCampo(QStringLiteral("Site"), c.Site());
    t.SetCampo(QStringLiteral("Email"), c.Email());
    t.SetCampo(QStringLiteral("Desconto"), QStringLiteral("VALOR"));
    t.SetCampo(QStringLiteral("TotalLiquido"),
               c.ImprimeTotalLiquido() ? QStringLiteral("LÍQUIDO") : QStringLiteral("TOTAL"));
    t.SetCampo(QStringLiteral("ChaveAcesso_Descricao"), chaveDescricao);
    t.SetCampo(QStringLiteral("Contingencia_ID"), contingenciaId);
    t.SetCampo(QStringLiteral("Contingencia_Descricao"), contingenciaDescricao);
    t.SetCampo(QStringLiteral("Contingencia_Valor"), contingenciaValor);
    t.SetCampo(QStringLiteral("LinhasPorPagina"), 0);
    t.SetCampo(QStringLiteral("LogoExpandido"),
               c.ExpandeLogoMarca() ? QStringLiteral("1") : QStringLiteral("0"));
    t.SetCampo(QStringLiteral("ConsultaAutenticidade"), consulta);
    t.SetCampo(QStringLiteral("sDisplayFormat"), QStringLiteral(",0.%.*d"));
    t.SetCampo(QStringLiteral("iFormato"), int(c.CasasDecimais().Formato()));
    t.SetCampo(QStringLiteral("Casas_qCom"), c.CasasDecimais().qCom());
    t.SetCampo(QStringLiteral("Casas_vUnCom"), c.CasasDecimais().vUnCom());
    t.SetCampo(QStringLiteral("Mask_qCom"), c.CasasDecimais().MaskqCom());
    t.SetCampo(QStringLiteral("Mask_vUnCom"), c.CasasDecimais().MaskvUnCom());
    if (!c.Logo().isEmpty()) {
        // The setting may hold the picture data instead of a path.
        QFile arquivo(MapeiaCaminho(c.Logo()));
        // isFile rules out folders and missing paths before the open. If the file cannot be opened
        // either, the text of the setting itself is stored as UTF-8 bytes.
        const bool existe = QFileInfo(arquivo).isFile() && arquivo.open(QIODevice::ReadOnly);
        t.SetCampo(QStringLiteral("LogoCarregado"), existe ? arquivo.readAll() : c.Logo().toUtf8());
    }
    // Flags are stored in several forms that the report has to compare accordingly: S or N here,
    // the texts 1 and 0 for LogoExpandido, the numbers 1 and 0 for ImprimeDescAcrescItem, and a
    // boolean for ExibeICMSDesoneradoComoDesconto.
    auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
    t.SetCampo(QStringLiteral("QrCodeLateral"), sn(c.ImprimeQRCodeLateral()));
    t.SetCampo(QStringLiteral("ImprimeEm1Linha"), sn(c.ImprimeEmUmaLinha()));
    t.SetCampo(QStringLiteral("ImprimeEmDuasLinhas"), sn(c.ImprimeEmDuasLinhas()));
    t.SetCampo(QStringLiteral("DescricaoViaEstabelec"),
               c.ViaConsumidor ? QStringLiteral("Via Consumidor")
                               : QStringLiteral("Via Estabelecimento"));
    // Null when no document was loaded, which differs from a document with zero items.
    t.SetCampo(QStringLiteral("QtdeItens"), qtdeItens);
    t.SetCampo(QStringLiteral("ExpandirDadosAdicionaisAuto"), QStringLiteral("N"));
    t.SetCampo(QStringLiteral("ImprimeDescAcrescItem"), c.ImprimeDescAcrescItem() ? 1 : 0);
    t.SetCampo(QStringLiteral("nProt"), nProt);
    t.SetCampo(QStringLiteral("dhRecbto"), dhRecbto);
    t.SetCampo(QStringLiteral("poscanhotolayout"), QString());
    t.SetCampo(QStringLiteral("ExibeICMSDesoneradoComoDesconto"),
               c.ExibeICMSDesoneradoComoDesconto());
    t.Post();
}

// ---- Identificacao ------------------------------------------------------------------

void TFisNFeFRClass::CarregaIdentificacao() {
    // Stores one row with the header of the document. CarregaDestinatario later reads Mod_ back
    // from it, so that field has to keep the plain model number.
    TFisTabelaMemoria& t = Novo(QStringLiteral("Identificacao"));
    if (!FNFe)
        return;
    const TNFe& n = *FNFe;
    const TIde& ide = n.Ide;
    // Model 65 is the NFC-e. It decides whether the issue date shows the time, whether the fiscal
    // message and consultation URL are worked out, and whether xPed is left unset.
    const bool nfce = ide.modelo == 65;
    t.Append();
    // The same ID is stored twice: reduced to the key in Id and formatted for reading in Chave.
    t.SetCampo(QStringLiteral("Id"), SomenteChave(n.infNFe.ID));
    t.SetCampo(QStringLiteral("Versao"), n.infNFe.Versao);
    t.SetCampo(QStringLiteral("Chave"), FormatarChaveAcesso(n.infNFe.ID));
    t.SetCampo(QStringLiteral("cUF"), QString::number(ide.cUF));
    t.SetCampo(QStringLiteral("cNF"), QString::number(ide.cNF));
    t.SetCampo(QStringLiteral("NatOp"), ide.natOp);
    t.SetCampo(QStringLiteral("IndPag"), IndicadorPagamentoParaTexto(ide.indPag));
    t.SetCampo(QStringLiteral("Mod_"), QString::number(ide.modelo));
    t.SetCampo(QStringLiteral("Serie"), QString::number(ide.serie));
    t.SetCampo(QStringLiteral("NNF"), QString::number(ide.nNF));
    const QDateTime emissao = DiasParaDataHora(ide.dEmi);
    t.SetCampo(QStringLiteral("DEmi"), nfce ? DataHora(emissao) : Data(emissao));
    t.SetCampo(QStringLiteral("DSaiEnt"),
               ide.dSaiEnt == 0 ? QString() : Data(DiasParaDataHora(ide.dSaiEnt)));
    t.SetCampo(QStringLiteral("TpNF"), TipoNFeParaTexto(ide.tpNF));
    t.SetCampo(QStringLiteral("CMunFG"), QString::number(ide.cMunFG));
    t.SetCampo(QStringLiteral("TpImp"), TipoImpressaoParaTexto(ide.tpImp));
    t.SetCampo(QStringLiteral("TpEmis"), TipoEmissaoParaTexto(ide.tpEmis));
    t.SetCampo(QStringLiteral("CDV"), QString::number(ide.cDV));
    t.SetCampo(QStringLiteral("TpAmb"), TipoAmbienteParaTexto(ide.tpAmb));
    t.SetCampo(QStringLiteral("FinNFe"), FinalidadeNFeParaTexto(ide.finNFe));
    t.SetCampo(QStringLiteral("ProcEmi"), ProcessoEmissaoParaTexto(ide.procEmi));
    t.SetCampo(QStringLiteral("VerProc"), ide.verProc);
    QString hora;
    // Layout 2.0 has the exit time in a field of its own; for other versions it is the time part
    // of dSaiEnt. There, midnight is taken as "no time given", so an exit at exactly 00:00:00
    // prints no time.
    if (n.infNFe.Versao == 2.0) {
        if (ide.hSaiEnt != 0)
            hora = DiasParaDataHora(ide.hSaiEnt).time().toString(QStringLiteral("HH:mm:ss"));
    } else {
        const QDateTime saida = DiasParaDataHora(ide.dSaiEnt);
        if (saida.isValid() && saida.time() != QTime(0, 0))
            hora = saida.time().toString(QStringLiteral("HH:mm:ss"));
    }
    t.SetCampo(QStringLiteral("HoraSaida"), hora);
    QString mensagem, url;
    if (nfce) {
        // Pending means issued in a mode other than normal and still without a protocol. Once a
        // protocol exists the notice disappears, although the emission type is unchanged.
        if (ide.tpEmis != teNormal && n.procNFe.nProt.isEmpty())
            mensagem = QStringLiteral("EMITIDA EM CONTINGÊNCIA") + kCRLF +
                       QStringLiteral("Pendente de autorização");
        // The two breaks separate this notice from the contingency one. When there is no
        // contingency notice they would open the text, and the trim below removes them.
        if (ide.tpAmb == taHomologacao)
            mensagem += kCRLF + kCRLF +
                        QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
        mensagem = mensagem.trimmed();
        // The address written in the document is preferred. Otherwise the component, if the owner
        // has one, supplies it for the state, environment and layout version; without a component
        // the field is empty.
        url = n.infNFeSupl.urlChave;
        if (url.isEmpty()) {
            if (TFisNFe* componente = FDANFEClassOwner->FisNFe())
                url = componente->GetURLConsultaNFCe(ide.cUF, ide.tpAmb, n.infNFe.Versao);
        }
    } else {
        t.SetCampo(QStringLiteral("xPed"), n.compra.xPed);
    }
    t.SetCampo(QStringLiteral("MensagemFiscal"), mensagem);
    t.SetCampo(QStringLiteral("URL"), url);
    t.Post();
}

// ---- Emitente, Destinatario ---------------------------------------------------------

namespace {

// The address fields every party group shares, as printed.
template <typename Endereco> void PreencheEndereco(TFisTabelaMemoria& t, const Endereco& e) {
    // Works with any type that has these member names, whether a nested address or a flat place
    // group. The document, XNome, CPais and IE are not written here and remain the job of the
    // caller.
    t.SetCampo(QStringLiteral("XLgr"), e.xLgr);
    t.SetCampo(QStringLiteral("Nro"), e.nro);
    t.SetCampo(QStringLiteral("XCpl"), e.xCpl);
    t.SetCampo(QStringLiteral("XBairro"), e.xBairro);
    t.SetCampo(QStringLiteral("CMun"), QString::number(e.cMun));
    // City names lose accents and punctuation here, while street and district are printed as they
    // came.
    t.SetCampo(QStringLiteral("XMun"), RemoverAcentos(e.xMun));
    t.SetCampo(QStringLiteral("UF"), e.UF);
    t.SetCampo(QStringLiteral("CEP"), CEP(e.CEP));
    t.SetCampo(QStringLiteral("XPais"), e.xPais);
    t.SetCampo(QStringLiteral("Fone"), Fone(e.fone));
}

} // namespace

// Besides the single fields, builds DADOS_ENDERECO, a ready block that a report can print in one
// text box. With no document the table stays empty.
void TFisNFeFRClass::CarregaEmitente() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Emitente"));
    if (!FNFe)
        return;
    const TEmit& e = FNFe->Emit;
    const TenderEmit& end = e.EnderEmit;
    t.Append();
    t.SetCampo(QStringLiteral("CNPJ"), Documento(e.CNPJCPF));
    t.SetCampo(QStringLiteral("XNome"), FDANFEClassOwner->ManterNomeImpresso(e.xNome, e.xFant));
    t.SetCampo(QStringLiteral("XFant"), e.xFant);
    PreencheEndereco(t, end);
    t.SetCampo(QStringLiteral("CPais"), QString::number(end.cPais));
    t.SetCampo(QStringLiteral("IE"), e.IE);
    t.SetCampo(QStringLiteral("IM"), e.IM);
    t.SetCampo(QStringLiteral("IEST"), e.IEST);
    t.SetCampo(QStringLiteral("CRT"), CRTParaTexto(e.CRT));
    // For the two simplified tax regimes the column heading names both code systems; other regimes
    // show CST alone.
    t.SetCampo(QStringLiteral("DESCR_CST"), e.CRT == crtSimplesNacional || e.CRT == crtMEI
                                                ? QStringLiteral("CSOSN / CST")
                                                : QStringLiteral("CST"));
    // Reads from the row still being filled, so the block reuses the formatted CEP, phone and
    // city. For that reason it has to be built after the SetCampo calls and before Post.
    auto v = [&](const char* campo) { return t.Texto(QString::fromLatin1(campo)).trimmed(); };
    // Gives street, number and complement separated by commas, then district, city, state and CEP
    // separated by dashes, and the phone on a new line. An empty complement drops its comma as
    // well.
    QString bloco = v("XLgr") + QStringLiteral(", ") + v("Nro");
    if (!v("XCpl").isEmpty())
        bloco += QStringLiteral(", ") + v("XCpl");
    bloco += QStringLiteral(" - ") + v("XBairro") + QStringLiteral(" - ") + v("XMun") +
             QStringLiteral(" - ") + v("UF") + QStringLiteral(" - CEP: ") + v("CEP") + kCR +
             QStringLiteral(" Fone: ") + v("Fone");
    // Site and email bring their own line break, so leaving one empty adds no blank line.
    if (!FDANFEClassOwner->Site().trimmed().isEmpty())
        bloco += kCR + FDANFEClassOwner->Site().trimmed();
    if (!FDANFEClassOwner->Email().trimmed().isEmpty())
        bloco += kCR + FDANFEClassOwner->Email().trimmed();
    t.SetCampo(QStringLiteral("DADOS_ENDERECO"), bloco);
    t.Post();
}

// Writes the recipient row and, for the NFC-e, a Consumidor block with the identification and
// address as one text.
void TFisNFeFRClass::CarregaDestinatario() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Destinatario"));
    if (!FNFe)
        return;
    const TDest& d = FNFe->Dest;
    const TEnderDest& end = d.EnderDest;
    t.Append();
    // A foreign identification is stored untouched; passing it through Documento could format it
    // as a CPF or CNPJ if it happened to have 11 or 14 digits.
    t.SetCampo(QStringLiteral("CNPJCPF"),
               d.idEstrangeiro.isEmpty() ? Documento(d.CNPJCPF) : d.idEstrangeiro);
    t.SetCampo(QStringLiteral("XNome"), d.xNome);
    PreencheEndereco(t, end);
    t.SetCampo(QStringLiteral("CPais"), QString::number(end.cPais));
    t.SetCampo(QStringLiteral("IE"), d.IE);
    QString consumidor;
    // Depends on CarregaIdentificacao having run for this same document. For a model other than 65
    // the block stays empty.
    if (Tabela(QStringLiteral("Identificacao")).Texto(QStringLiteral("Mod_")) ==
        QStringLiteral("65")) {
        auto v = [&](const char* campo) { return t.Texto(QString::fromLatin1(campo)).trimmed(); };
        // The foreign case has to come first, because CNPJCPF then holds the foreign number and
        // would otherwise be labelled as a CPF or CNPJ. The label follows the raw length: 11
        // characters mean CPF, other lengths CNPJ, so the value is expected as bare digits.
        if (!d.idEstrangeiro.isEmpty())
            consumidor = QStringLiteral("ESTRANGEIRO: ") + v("CNPJCPF") + u' ' + v("XNome");
        else if (v("CNPJCPF").isEmpty())
            consumidor = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
        else
            consumidor = (d.CNPJCPF.size() == 11 ? QStringLiteral("CONSUMIDOR CPF: ")
                                                 : QStringLiteral("CONSUMIDOR CNPJ: ")) +
                         v("CNPJCPF") + u' ' + v("XNome");
        // Address lines are added when their leading field has text, and each starts with its own
        // break. A consumer without an address gets just the identification line.
        if (!v("XLgr").isEmpty())
            consumidor += kCR + v("XLgr") + QStringLiteral(", ") + v("Nro");
        if (!v("XCpl").isEmpty())
            consumidor += kCR + v("XCpl");
        if (!v("XMun").isEmpty())
            consumidor += kCR + v("XBairro") + QStringLiteral(" - ") + v("XMun") + u'/' + v("UF");
    }
    t.SetCampo(QStringLiteral("Consumidor"), consumidor);
    t.Post();
}

// ---- DadosProdutos ------------------------------------------------------------------

void TFisNFeFRClass::CarregaDadosProdutos() {
    // Makes the method usable on its own: the settings row is loaded if it is not open yet and
    // made current. After a full CarregaDadosNFe run the table is already active.
    if (!Tabela(QStringLiteral("Parametros")).Active())
        CarregaParametros();
    Tabela(QStringLiteral("Parametros")).First();
    TFisTabelaMemoria& t = Novo(QStringLiteral("DadosProdutos"));
    const TFisNFeDANFCEClass& c = *FDANFEClassOwner;
    // With item printing turned off the table stays open and empty, as it does without a document.
    if (!FNFe || !c.ImprimeItens())
        return;
    const TNFe& n = *FNFe;
    const QString quebra = c.CaractereQuebraDeLinha();
    for (int i = 0; i < n.Det.Count(); ++i) {
        const TDetCollectionItem& det = n.Det.Items(i);
        const TProd& p = det.Prod;
        const TICMS& icms = det.Imposto.ICMS;
        t.Append();
        t.SetCampo(QStringLiteral("CProd"), c.ManterCodigo(p.cEAN, p.cProd));
        t.SetCampo(QStringLiteral("cEAN"), p.cEAN);
        QString xProd = p.xProd;
        // The test for an empty marker is needed: QString::replace with an empty search text would
        // insert the break between all characters.
        if (!quebra.isEmpty())
            xProd.replace(quebra, kCR);
        t.SetCampo(QStringLiteral("XProd"), xProd);
        t.SetCampo(QStringLiteral("infAdProd"), c.ManterinfAdProd(n, i));
        t.SetCampo(QStringLiteral("NCM"), p.NCM);
        t.SetCampo(QStringLiteral("EXTIPI"), p.EXTIPI);
        t.SetCampo(QStringLiteral("genero"), QString());
        t.SetCampo(QStringLiteral("CFOP"), p.CFOP);
        t.SetCampo(QStringLiteral("UCom"), p.uCom);
        // QCom keeps the numeric quantity for the report to format or add up. Quantidade below
        // holds the same quantity as text with the decimals configured on the owner.
        t.SetCampo(QStringLiteral("QCom"), D(p.qCom));
        t.SetCampo(QStringLiteral("VUnCom"), p.vUnCom);
        t.SetCampo(QStringLiteral("VProd"), c.ManterVprod(p.vDesc, p.vProd));
        t.SetCampo(QStringLiteral("cEANTrib"), p.cEANTrib);
        t.SetCampo(QStringLiteral("UTrib"), p.uTrib);
        t.SetCampo(QStringLiteral("QTrib"), D(p.qTrib));
        t.SetCampo(QStringLiteral("vUnTrib"), p.vUnTrib);
        t.SetCampo(QStringLiteral("vFrete"), Moeda(p.vFrete));
        t.SetCampo(QStringLiteral("vOutro"), Moeda(p.vOutro));
        t.SetCampo(QStringLiteral("vSeg"), Moeda(p.vSeg));
        t.SetCampo(QStringLiteral("vDesc"), Moeda(p.vDesc));
        t.SetCampo(QStringLiteral("ORIGEM"), OrigemMercadoriaParaTexto(icms.orig));
        // Both codes are passed along with the tax regime of the issuer, and the owner returns the
        // one to print.
        t.SetCampo(QStringLiteral("CST"), c.ManterCst(n.Emit.CRT, icms.CSOSN, icms.CST));
        t.SetCampo(QStringLiteral("vBC"), Moeda(icms.vBC));
        t.SetCampo(QStringLiteral("pICMS"), Moeda(icms.pICMS));
        t.SetCampo(QStringLiteral("vICMS"), Moeda(icms.vICMS));
        t.SetCampo(QStringLiteral("vIPI"), Moeda(det.Imposto.IPI.vIPI));
        t.SetCampo(QStringLiteral("vIPIDevol"), Moeda(det.vIPIDevol));
        t.SetCampo(QStringLiteral("pIPI"), Moeda(det.Imposto.IPI.pIPI));
        t.SetCampo(QStringLiteral("VTotTrib"), c.ManterdvTotTrib(det.Imposto.vTotTrib));
        // The document ID is repeated on every item row, so an item can be tied to its document.
        t.SetCampo(QStringLiteral("ChaveNFe"), n.infNFe.ID);
        t.SetCampo(QStringLiteral("vISSQN"), Moeda(det.Imposto.ISSQN.vISSQN));
        t.SetCampo(QStringLiteral("vBcISSQN"), Moeda(det.Imposto.ISSQN.vBC));
        t.SetCampo(QStringLiteral("vBcST"), Moeda(icms.vBCST));
        t.SetCampo(QStringLiteral("pMVAST"), Moeda(icms.pMVAST));
        t.SetCampo(QStringLiteral("pICMSST"), Moeda(icms.pICMSST));
        t.SetCampo(QStringLiteral("vICMSST"), Moeda(icms.vICMSST));
        t.SetCampo(QStringLiteral("DescricaoProduto"), c.ManterXProd(n, i));
        // Unidade and ValorUnitario are derived from fields read back from the current row, so
        // UCom and VUnCom must already have been set.
        t.SetCampo(QStringLiteral("Unidade"), t.Campo(QStringLiteral("UCom")));
        t.SetCampo(QStringLiteral("Quantidade"), c.FormatarQuantidadeDocumento(D(p.qCom)));
        t.SetCampo(QStringLiteral("ValorUnitario"),
                   c.FormatarValorUnitario(t.Campo(QStringLiteral("VUnCom")).toDouble()));
        t.SetCampo(QStringLiteral("ValorLiquido"), Moeda(c.CalcularValorLiquidoItem(n, i)));
        // Other expenses, freight and insurance are added in Currency and formatted once: 1.10,
        // 5.00 and 0.40 print as a single 6.50.
        t.SetCampo(QStringLiteral("ValorAcrescimos"), Moeda(p.vOutro + p.vFrete + p.vSeg));
        t.SetCampo(QStringLiteral("ValorDescontos"), Moeda(c.CalcularValorDescontoItem(n, i)));
        t.SetCampo(QStringLiteral("xPed"), p.xPed);
        t.SetCampo(QStringLiteral("nItemPed"), p.nItemPed);
        t.Post();
    }
}

// ---- totals, transport, billing ----------------------------------------------------

double TFisNFeFRClass::Troco() const {
    // Change in the document wins when it is not zero. Otherwise the vTroco set on the owner is
    // used, which covers documents that carry no change value.
    if (FNFe && !FNFe->pag.vTroco.EhZero())
        return D(FNFe->pag.vTroco);
    return D(FDANFEClassOwner->vTroco);
}

void TFisNFeFRClass::CarregaCalculoImposto() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("CalculoImposto"));
    if (!FNFe)
        return;
    const TICMSTot& tot = FNFe->Total.ICMSTot;
    t.Append();
    // Pairs each field name with its total so that one loop can store them. A new total needs an
    // entry here and a field in the constructor.
    const std::pair<const char*, Currency> valores[] = {{"VBC", tot.vBC},
                                                        {"VICMS", tot.vICMS},
                                                        {"VBCST", tot.vBCST},
                                                        {"VST", tot.vST},
                                                        {"VProd", tot.vProd},
                                                        {"VFrete", tot.vFrete},
                                                        {"VSeg", tot.vSeg},
                                                        {"VDesc", tot.vDesc},
                                                        {"vICMSDeson", tot.vICMSDeson},
                                                        {"VII", tot.vII},
                                                        {"VIPI", tot.vIPI},
                                                        {"VPIS", tot.vPIS},
                                                        {"VCOFINS", tot.vCOFINS},
                                                        {"VOutro", tot.vOutro},
                                                        {"VNF", tot.vNF},
                                                        {"VFCP", tot.vFCP},
                                                        {"VFCPST", tot.vFCPST},
                                                        {"VFCPSTRet", tot.vFCPSTRet},
                                                        {"VIPIDevol", tot.vIPIDevol}};
    for (const auto& [campo, valor] : valores)
        t.SetCampo(QString::fromLatin1(campo), D(valor));
    // The approximate tax total is always stored for model 65. For other models it depends on the
    // owner asking for the normal tax display, and is otherwise left unset.
    if (FDANFEClassOwner->ImprimeTributos() == trbNormal || FNFe->Ide.modelo == 65)
        t.SetCampo(QStringLiteral("VTotTrib"), D(tot.vTotTrib));
    if (!FDANFEClassOwner->FonteTributos.isEmpty())
        t.SetCampo(QStringLiteral("VTribFonte"),
                   QStringLiteral("(Fonte: ") + FDANFEClassOwner->FonteTributos + u')');
    // Back to Currency so that the addition below is not done in floating point. The amount paid
    // is derived, not read from the payments: a total of 95.00 with 5.00 change gives 100.00.
    const Currency troco = Currency::DeDouble(Troco());
    t.SetCampo(QStringLiteral("vTotPago"), D(tot.vNF + troco));
    t.SetCampo(QStringLiteral("vTroco"), D(troco));
    t.SetCampo(QStringLiteral("ValorApagar"), D(tot.vNF));
    t.Post();
}

void TFisNFeFRClass::CarregaTransportador() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Transportador"));
    if (!FNFe)
        return;
    const TTransporta& tr = FNFe->Transp.Transporta;
    bool ok = false;
    // The description of the freight mode depends on the layout version. A version number that is
    // not recognised is treated as 4.00.
    const TpcnVersaoDF versao = NumeroParaVersaoDF(ok, FNFe->infNFe.Versao);
    t.Append();
    t.SetCampo(QStringLiteral("ModFrete"),
               ModalidadeFreteParaDescricao(FNFe->Transp.modFrete, ok ? versao : ve400));
    t.SetCampo(QStringLiteral("CNPJCPF"), Documento(tr.CNPJCPF));
    t.SetCampo(QStringLiteral("XNome"), tr.xNome);
    t.SetCampo(QStringLiteral("IE"), tr.IE);
    t.SetCampo(QStringLiteral("XEnder"), tr.xEnder);
    t.SetCampo(QStringLiteral("XMun"), RemoverAcentos(tr.xMun));
    t.SetCampo(QStringLiteral("UF"), tr.UF);
    t.Post();
}

// A row is written even if the document names no vehicle; its fields are then blank.
void TFisNFeFRClass::CarregaVeiculo() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Veiculo"));
    if (!FNFe)
        return;
    t.Append();
    t.SetCampo(QStringLiteral("PLACA"), FNFe->Transp.veicTransp.placa);
    t.SetCampo(QStringLiteral("UF"), FNFe->Transp.veicTransp.UF);
    t.SetCampo(QStringLiteral("RNTC"), FNFe->Transp.veicTransp.RNTC);
    t.Post();
}

// One row per volume group, so a document without volumes leaves the table empty.
void TFisNFeFRClass::CarregaVolumes() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Volumes"));
    if (!FNFe)
        return;
    for (int i = 0; i < FNFe->Transp.Vol.Count(); ++i) {
        const TVolCollectionItem& v = FNFe->Transp.Vol.Items(i);
        t.Append();
        t.SetCampo(QStringLiteral("QVol"), double(v.qVol));
        t.SetCampo(QStringLiteral("Esp"), v.esp);
        t.SetCampo(QStringLiteral("Marca"), v.marca);
        t.SetCampo(QStringLiteral("NVol"), v.nVol);
        t.SetCampo(QStringLiteral("PesoL"), D(v.pesoL));
        t.SetCampo(QStringLiteral("PesoB"), D(v.pesoB));
        t.Post();
    }
}

// The NFC-e has no installments.
void TFisNFeFRClass::CarregaDuplicatas() {
    // The call still matters: it leaves the table open and empty for the report, which receives it
    // as a dataset like the others.
    Novo(QStringLiteral("Duplicatas"));
}

// Writes one row of service totals, zeros included, so the report tells "no services" by the
// values and not by a missing row.
void TFisNFeFRClass::CarregaISSQN() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("ISSQN"));
    if (!FNFe)
        return;
    const TISSQNtot& i = FNFe->Total.ISSQNtot;
    t.Append();
    t.SetCampo(QStringLiteral("vSERV"), D(i.vServ));
    t.SetCampo(QStringLiteral("vBC"), D(i.vBC));
    t.SetCampo(QStringLiteral("vISS"), D(i.vISS));
    t.SetCampo(QStringLiteral("vDescIncond"), D(i.vDescIncond));
    t.SetCampo(QStringLiteral("vISSRet"), D(i.vISSRet));
    t.Post();
}

namespace {

// The street decides whether the place exists: without it no row is written, and the report can
// test for an empty table. These groups hold the address fields directly, so the same object
// supplies both the party data and PreencheEndereco.
template <typename Local> void CarregaLocal(TFisTabelaMemoria& t, const Local& l) {
    if (l.xLgr.isEmpty())
        return;
    t.Append();
    t.SetCampo(QStringLiteral("CNPJ"), Documento(l.CNPJCPF));
    PreencheEndereco(t, l);
    t.SetCampo(QStringLiteral("XNome"), l.xNome);
    t.SetCampo(QStringLiteral("IE"), l.IE);
    t.Post();
}

} // namespace

// The table is reset even without a document, so a place from an earlier print does not remain.
void TFisNFeFRClass::CarregaLocalRetirada() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("LocalRetirada"));
    if (FNFe)
        CarregaLocal(t, FNFe->Retirada);
}

void TFisNFeFRClass::CarregaLocalEntrega() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("LocalEntrega"));
    if (FNFe)
        CarregaLocal(t, FNFe->Entrega);
}

// The NFC-e has no bill.
void TFisNFeFRClass::CarregaFatura() {
    Novo(QStringLiteral("Fatura"));
}

// One row per payment, followed by one for the change when there is any.
void TFisNFeFRClass::CarregaPagamento() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("Pagamento"));
    if (!FNFe)
        return;
    for (int i = 0; i < FNFe->pag.Count(); ++i) {
        const TpagCollectionItem& p = FNFe->pag.Items(i);
        t.Append();
        t.SetCampo(QStringLiteral("tPag"), FDANFEClassOwner->ManterDescricaoPagamentos(p));
        t.SetCampo(QStringLiteral("vPag"), D(p.vPag));
        t.SetCampo(QStringLiteral("CNPJ"), CNPJ(p.CNPJ));
        // The sentinel for "not informed" is tested before asking for a description, since it is
        // not one of the card brands. Cash and similar payments therefore show an empty brand.
        t.SetCampo(QStringLiteral("tBand"),
                   p.tBand == static_cast<TpcnBandeiraCartao>(ValorNaoInformado)
                       ? QString()
                       : BandeiraCartaoParaDescricao(p.tBand));
        t.SetCampo(QStringLiteral("cAut"), p.cAut);
        t.Post();
    }
    // Change is printed as a last line of the same list, so a payment of 100.00 with 5.00 change
    // gives rows of 100.00 and 5.00. A sum over vPag would count the change as a payment.
    const double troco = Troco();
    if (troco > 0) {
        t.Append();
        t.SetCampo(QStringLiteral("tPag"), QStringLiteral("Troco R$"));
        t.SetCampo(QStringLiteral("vPag"), troco);
        t.Post();
    }
}

// Gathers the free texts in OBS and the answer of the tax authority in MensagemSEFAZ. The row is
// written even when both are empty.
void TFisNFeFRClass::CarregaInformacoesAdicionais() {
    TFisTabelaMemoria& t = Novo(QStringLiteral("InformacoesAdicionais"));
    if (!FNFe)
        return;
    const TFisNFeDANFCEClass& c = *FDANFEClassOwner;
    const TNFe& n = *FNFe;
    // The parts are joined without a separator, so a break between them has to come from the texts
    // themselves. Their order here is the printed order.
    QString obs = c.ManterInfAdFisco(n) + c.ManterObsFisco(n) + c.ManterProcreferenciado(n) +
                  c.ManterInfContr(n) + c.ManterInfCompl(n);
    int linhas = 0;
    if (!obs.trimmed().isEmpty()) {
        // The configured marker becomes a real break first, so the split below sees marked lines
        // and true lines alike.
        const QString quebra = c.CaractereQuebraDeLinha();
        if (!quebra.isEmpty())
            obs.replace(quebra, kCRLF);
        // Rejoining puts a break after every line, the last included: "a", CRLF, "b" comes out
        // with a CRLF after "b" as well.
        QString junto;
        for (const QString& linha : obs.split(kCRLF))
            junto += linha + kCRLF;
        obs = junto;
        // Works as a flag, not a count: 1 when there is text to print and 0 when there is none.
        linhas = 1;
    } else {
        obs.clear();
    }
    t.Append();
    t.SetCampo(QStringLiteral("OBS"), obs);
    t.SetCampo(QStringLiteral("LinhasOBS"), linhas);
    QString sefaz = n.procNFe.xMsg;
    // An offline document without a protocol gets the pending notice below the message of the
    // authority. The b tags are part of the stored text and need a report field that interprets
    // them.
    if (n.Ide.tpEmis == teOffLine && n.procNFe.nProt.isEmpty())
        sefaz += kCRLF + QStringLiteral("<b>EMITIDA EM CONTINGÊNCIA</b>") + kCRLF +
                 QStringLiteral("Pendente de Autorização");
    t.SetCampo(QStringLiteral("MensagemSEFAZ"), sefaz);
    t.Post();
}

// ---- events and voidings -----------------------------------------------------------

void TFisNFeFRClass::CarregaDadosEventos() {
    // The fields are defined on each call, as the constructor does not define them for this table,
    // and it must be opened after that. One event is loaded per call.
    TFisTabelaMemoria& t = Tabela(QStringLiteral("Eventos"));
    QList<TDefCampo> campos = Textos({{"DescricaoTipoEvento", 150},
                                      {"Modelo", 2},
                                      {"Serie", 3},
                                      {"Numero", 9},
                                      {"MesAno", 5},
                                      {"Barras", 44},
                                      {"ChaveAcesso", 60}});
    campos += {{QStringLiteral("cOrgao"), T::Inteiro, 0},
               {QStringLiteral("tpAmb"), T::Texto, 100},
               {QStringLiteral("dhEvento"), T::DataHora, 0},
               {QStringLiteral("TipoEvento"), T::Texto, 6},
               {QStringLiteral("DescEvento"), T::Texto, 100},
               {QStringLiteral("nSeqEvento"), T::Inteiro, 0},
               {QStringLiteral("versaoEvento"), T::Texto, 10},
               {QStringLiteral("cStat"), T::Inteiro, 0},
               {QStringLiteral("xMotivo"), T::Texto, 100},
               {QStringLiteral("nProt"), T::Texto, 20},
               {QStringLiteral("dhRegEvento"), T::DataHora, 0},
               {QStringLiteral("xJust"), T::Blob, 0},
               {QStringLiteral("xCondUso"), T::Blob, 0},
               {QStringLiteral("xCorrecao"), T::Blob, 0}};
    t.DefineCampos(campos);
    t.Open();
    // The position set on the owner counts from 1, so 1 selects item 0. The value 0 becomes -1 and
    // is refused by the range test, which leaves the table open without rows.
    const int indice = FDANFEClassOwner->IndexImpressaoEventosIndividual() - 1;
    if (!FEvento || indice < 0 || indice >= FEvento->Evento().Count())
        return;
    const TInfEventoCollectionItem& item = FEvento->Evento().Items(indice);
    const TInfEvento& ev = item.InfEvento;
    const QString ch = ev.chNFe;
    const QString quebra = FDANFEClassOwner->CaractereQuebraDeLinha();
    t.Append();
    t.SetCampo(QStringLiteral("DescricaoTipoEvento"), TInfEvento::DescricaoTipoEvento(ev.tpEvento));
    // The pieces are cut from the access key by position, so chNFe must be the bare key without a
    // prefix. Counting from 0, the model is at 20, the series at 22 and the number at 25.
    t.SetCampo(QStringLiteral("Modelo"), ch.mid(20, 2));
    t.SetCampo(QStringLiteral("Serie"), ch.mid(22, 3));
    t.SetCampo(QStringLiteral("Numero"), ch.mid(25, 9));
    // The key holds the year before the month, so characters 2 to 5 reading "2403" are printed as
    // "03/24".
    t.SetCampo(QStringLiteral("MesAno"), ch.mid(4, 2) + u'/' + ch.mid(2, 2));
    t.SetCampo(QStringLiteral("Barras"), ch);
    t.SetCampo(QStringLiteral("ChaveAcesso"), FormatarChaveAcesso(ch));
    t.SetCampo(QStringLiteral("cOrgao"), ev.cOrgao());
    t.SetCampo(QStringLiteral("tpAmb"), ev.tpAmb == taProducao
                                            ? QStringLiteral("PRODUÇÃO")
                                            : QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    t.SetCampo(QStringLiteral("dhEvento"), DataHoraOuNulo(ev.dhEvento));
    t.SetCampo(QStringLiteral("TipoEvento"), ev.TipoEvento());
    t.SetCampo(QStringLiteral("DescEvento"), ev.DescEvento());
    t.SetCampo(QStringLiteral("nSeqEvento"), ev.nSeqEvento);
    t.SetCampo(QStringLiteral("versaoEvento"), ev.versaoEvento);
    // From here to dhRegEvento the values come from the answer to the event, not from the request
    // that supplied the fields above.
    t.SetCampo(QStringLiteral("cStat"), item.RetInfEvento.cStat);
    t.SetCampo(QStringLiteral("xMotivo"), item.RetInfEvento.xMotivo);
    t.SetCampo(QStringLiteral("nProt"), item.RetInfEvento.nProt);
    t.SetCampo(QStringLiteral("dhRegEvento"), DataHoraOuNulo(item.RetInfEvento.dhRegEvento));
    const TDetEvento& det = ev.detEvento;
    // Correction letters and interested-party events print conditions of use and a correction
    // text. The other events print a justification.
    if (ev.tpEvento == teCCe || ev.tpEvento == teAtorInteressadoNFe) {
        QString cond = det.xCondUso();
        // Puts the first item of the conditions on a new line after "com:".
        cond.replace(QStringLiteral("com: I"), QStringLiteral("com:") + kCR + QStringLiteral(" I"));
        QString correcao = det.xCorrecao;
        if (!quebra.isEmpty()) {
            // The two texts treat the marker differently: the conditions keep it and gain a break
            // after it, while in the correction the break replaces it.
            cond.replace(quebra, quebra + kCR);
            correcao.replace(quebra, kCR);
        }
        t.SetCampo(QStringLiteral("xCondUso"), cond);
        t.SetCampo(QStringLiteral("xCorrecao"), correcao);
        // For this event xJust is reused to show who was authorized. The first entry of the list
        // is printed; fewer than 14 characters are labelled CPF, otherwise CNPJ.
        if (ev.tpEvento == teAtorInteressadoNFe && det.autXML.Count() > 0) {
            const QString doc = det.autXML.Items(0).CNPJCPF;
            QString just =
                (doc.size() < 14 ? QStringLiteral("CPF: ") : QStringLiteral("CNPJ: ")) + doc;
            if (det.tpAutorizacao != taNaoInformar)
                just += QStringLiteral(" - Tipo Autorização: ") +
                        AutorizacaoParaTexto(det.tpAutorizacao);
            t.SetCampo(QStringLiteral("xJust"), just);
        }
    } else {
        // A failed delivery carries its reason in xJustMotivo, so that field takes the place of
        // xJust for this event type.
        t.SetCampo(QStringLiteral("xJust"),
                   ev.tpEvento == teInsucessoEntregaNFe ? det.xJustMotivo : det.xJust);
    }
    t.Post();
}

// Separate entry point for voided number ranges. It loads Parametros itself because
// CarregaDadosNFe is not needed for this print, and the settings must be there for the report.
void TFisNFeFRClass::CarregaDadosInutilizacao() {
    CarregaParametros();
    TFisTabelaMemoria& t = Tabela(QStringLiteral("Inutilizacao"));
    QList<TDefCampo> campos = {{QStringLiteral("ID"), T::Texto, 44},
                               {QStringLiteral("CNPJ"), T::Texto, 20},
                               {QStringLiteral("nProt"), T::Texto, 20}};
    for (const char* nome : {"Modelo", "Serie", "Ano", "nNFIni", "nNFFin"})
        campos.append({QString::fromLatin1(nome), T::Inteiro, 0});
    campos +=
        {{QStringLiteral("xJust"), T::Texto, 50},  {QStringLiteral("versao"), T::Texto, 20},
         {QStringLiteral("TpAmb"), T::Texto, 32},  {QStringLiteral("verAplic"), T::Texto, 20},
         {QStringLiteral("cStat"), T::Inteiro, 0}, {QStringLiteral("xMotivo"), T::Texto, 50},
         {QStringLiteral("cUF"), T::Texto, 2},     {QStringLiteral("dhRecbto"), T::DataHora, 0}};
    // As with Eventos, the fields are defined here and the table is opened afterwards. Without a
    // voiding object it stays open with no rows.
    t.DefineCampos(campos);
    t.Open();
    if (!FInutilizacao)
        return;
    const TRetInutNFe& r = *FInutilizacao;
    t.Append();
    t.SetCampo(QStringLiteral("ID"), SomenteChave(r.Id));
    // Uses the padding formatter, so a CNPJ that lost its leading zeros still prints with 14
    // digits.
    t.SetCampo(QStringLiteral("CNPJ"), CNPJ(r.CNPJ));
    t.SetCampo(QStringLiteral("nProt"), r.nProt);
    t.SetCampo(QStringLiteral("Modelo"), r.Modelo);
    t.SetCampo(QStringLiteral("Serie"), r.Serie);
    t.SetCampo(QStringLiteral("Ano"), r.ano);
    t.SetCampo(QStringLiteral("nNFIni"), r.nNFIni);
    t.SetCampo(QStringLiteral("nNFFin"), r.nNFFin);
    t.SetCampo(QStringLiteral("xJust"), r.xJust);
    t.SetCampo(QStringLiteral("versao"), r.versao);
    // Any environment other than production is printed as having no fiscal value.
    t.SetCampo(QStringLiteral("TpAmb"), r.tpAmb == taProducao
                                            ? QStringLiteral("PRODUÇÃO")
                                            : QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    t.SetCampo(QStringLiteral("verAplic"), r.verAplic);
    t.SetCampo(QStringLiteral("cStat"), r.cStat);
    t.SetCampo(QStringLiteral("xMotivo"), r.xMotivo);
    t.SetCampo(QStringLiteral("cUF"), CodigoUFParaSigla(r.cUF));
    // This moment is already a QDateTime and not a day count, so it is checked directly; an
    // invalid one is stored as null.
    t.SetCampo(QStringLiteral("dhRecbto"),
               r.dhRecbto.isValid() ? QVariant(r.dhRecbto) : QVariant());
    t.Post();
}

} // namespace velk
