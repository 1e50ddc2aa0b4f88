// The NF-e page of the main window: purchase invoices (NF-e XML, or the TXT
// layout) into the back office's lancnf1/lancnf2, registering the supplier
// and, as the options say, the products.
#include "Func.h"
#include "NFeRTXT.h"
#include "UCaminhos.h"
#include "UDMBrindor.h"
#include "UFisCampo.h"
#include "UFisConversaoImpostos.h"
#include "UFisConversaoProduto.h"
#include "UFisLimiteDocumento.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeConversao.h"
#include "UFisNFeNotasFiscais.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UPrincipal.h"
#include "URelogio.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlRecord>
#include <QTreeWidgetItem>
#include <memory>

namespace brindor {

namespace {

using velk::Currency;

// Section of the ini file that holds both the folder last used for importing and the last document
// number written by ImportaNota.
const QString SecaoNFE = QStringLiteral("NFE");

// Queries and the import's transaction both go through this one connection, so the inserts made
// while TTransacao is open belong to it, and MAX lookups see rows inserted earlier in the same
// import.
QSqlDatabase Retaguarda() {
    return DM->IbConexaoNFe.Banco();
}

// Money, quantities and unit prices reach the back office with two decimals.
double Duas(Currency v) {
    // Rounding happens in Currency before the conversion to double, so the column receives an
    // amount already cut to cents; with half-up rounding 10.125 becomes 10.13.
    return v.Arredonda(2, velk::Arredondamento::MeioAcima).ParaDouble();
}
// Overload for values the document keeps as double, such as the unit price vUnCom; passing through
// Currency gives them the same rounding as the money fields.
double Duas(double v) {
    return Duas(Currency::DeDouble(v));
}
// Used for the tree only; the database gets numbers through Duas, not this text.
QString Texto2(Currency v) {
    return v.ParaTextoXml(2);
}

// A day count that gives no valid date becomes a typed null date, so an absent dSaiEnt reaches its
// column as NULL rather than as an invented day. The time of day is dropped.
QVariant Data(double dias) {
    const QDateTime d = velk::DiasParaDataHora(dias);
    return d.isNull() ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(d.date());
}

// Tree counterpart of Data: it keeps the time and shows an absent date as empty text.
QString DataTexto(double dias) {
    const QDateTime d = velk::DiasParaDataHora(dias);
    return d.isNull() ? QString() : d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The first column of the first row, or an invalid value.
QVariant Primeiro(const QString& sql, ParametrosSql parametros = {}) {
    // An invalid result means that no row came back, and the callers test isValid for exactly
    // that. A MAX query over an empty table still returns one row, holding NULL, so Proximo has to
    // handle that case by itself.
    QSqlQuery q = ExecutaSql(Retaguarda(), sql, parametros);
    return q.next() ? q.value(0) : QVariant();
}

// Next number for tables numbered by their highest key. On an empty table MAX is NULL, which toInt
// reads as 0, so numbering starts at 1; with a highest key of 57 the result is 58.
int Proximo(const QString& sql) {
    return Primeiro(sql).toInt() + 1;
}

// A default QVariant for optional columns. It also lets both branches of the ?: expressions in the
// parameter lists have the type QVariant.
const QVariant Nulo;

// One line "tag=value" under a node.
QTreeWidgetItem* LinhaArvore(QTreeWidgetItem* pai, const QString& texto) {
    // The parent node takes ownership of the new item, so clearing the tree frees it and nothing
    // here has to delete it.
    return new QTreeWidgetItem(pai, QStringList{texto});
}
using TLinhas = std::initializer_list<std::pair<const char*, QString>>;
// Adds a node with one child per pair, in the order given, and returns the node so that callers
// can hang subgroups under it. The initializer list lives only until the call ends, so it is read
// here and not kept.
QTreeWidgetItem* Grupo(QTreeWidgetItem* pai, const QString& nome, TLinhas linhas) {
    auto* g = LinhaArvore(pai, nome);
    for (const auto& [tag, valor] : linhas)
        LinhaArvore(g, QString::fromLatin1(tag) + u'=' + valor);
    return g;
}

} // namespace

void TfrmPrincipal::BitBtn1Click() {
    close();
}

// Lets the operator pick files and imports them one after the other, then remembers the folder of
// the first one for the next time.
void TfrmPrincipal::btnImportarXMLClick() {
    velk::TIniFile ini(ArquivoConfIni());
    QString pasta = ini.ReadString(SecaoNFE, QStringLiteral("CAMINHOIMP_XML"), QString());
    // With no folder remembered, m_pastaLista is stored as the starting point and read back from
    // the ini file.
    if (pasta.isEmpty()) {
        (void)ini.WriteString(SecaoNFE, QStringLiteral("CAMINHOIMP_XML"), m_pastaLista);
        pasta = ini.ReadString(SecaoNFE, QStringLiteral("CAMINHOIMP_XML"), QString());
    }
    QFileDialog dialogo(this, QStringLiteral("Selecione a NFE"), velk::MapeiaCaminho(pasta));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    // Several files may be chosen at once. If the dialog is cancelled the list stays empty, the
    // loop below does nothing, and an empty folder is written at the end, so the next click starts
    // again from m_pastaLista.
    dialogo.setFileMode(QFileDialog::ExistingFiles);
    dialogo.selectFile(QString());
    QStringList arquivos;
    if (velk::ExecModal(dialogo) == QDialog::Accepted)
        arquivos = dialogo.selectedFiles();
    // The try encloses the whole loop. A file that ImportarNFe cannot read is reported there and
    // returns normally, so the next one still runs; only an exception ends the loop, and notes
    // committed before it stay in the database.
    try {
        for (const QString& arquivo : arquivos) {
            ui.ListBox1->addItem(QFileInfo(arquivo).fileName());
            // The import runs in this same thread without returning to the event loop, so the list
            // is repainted at once to show the file name before the work starts.
            ui.ListBox1->repaint();
            ImportarNFe(arquivo);
        }
    } catch (const std::exception& e) {
        // The file's rows are rolled back; the rest of the choice is not imported.
        Mensagem(QString::fromUtf8(e.what()));
    }
    const QString escolhida =
        arquivos.isEmpty() ? QString() : QFileInfo(arquivos.constFirst()).absolutePath();
    (void)ini.WriteString(SecaoNFE, QStringLiteral("CAMINHOIMP_XML"), escolhida);
}

// Reads one file into the shared m_fisNFe and imports each note found in it. The TXT layout is
// tried first, because its reader simply answers false on other content; anything it refuses is
// then loaded as XML.
void TfrmPrincipal::ImportarNFe(const QString& arquivo) {
    velk::TNotasFiscais& notas = m_fisNFe->NotasFiscais();
    notas.Clear();
    velk::NotaFiscal& nota = notas.Add();
    bool txt = false;
    {
        // The reader holds a pointer to the note's NFe. The inner block ends its life before the
        // list can be cleared below, which would leave that pointer dangling.
        TNFeRTXT leitor(&nota.NFe());
        txt = leitor.CarregarArquivo(arquivo) && leitor.LerTxt();
    }
    if (!txt) {
        // Drops the note added for the TXT attempt, perhaps half filled, so the list holds only
        // what LoadFromFile adds. The reference nota must not be used after this.
        notas.Clear();
        bool lido = false;
        try {
            // Handlers are tried in order, so the size-limit exception has to stay ahead of the
            // std::exception one, which would turn it into the generic message. Rethrown, it
            // reaches btnImportarXMLClick, which shows its text and stops the remaining files.
            lido = notas.LoadFromFile(arquivo);
        } catch (const velk::EFisDocumentoAcimaDoLimite&) {
            throw; // the operator is told why, not just "invalid"
        } catch (const std::exception&) {
            lido = false;
        }
        if (!lido) {
            Mensagem(QStringLiteral("Arquivo NFe Inválido"));
            return;
        }
    }
    // Cleared only once the file has been accepted, so an unreadable one leaves the previous tree
    // on screen. Several notes in one file are appended below each other, and each has its own
    // transaction in ImportaNota.
    ui.trvwNFe->clear();
    for (int i = 0; i < notas.Count(); ++i)
        ImportaNota(i);
}

// Finds the supplier by tax number or inserts it, and leaves its code in m_codFornec either way.
// CadastrarProd_VELK later writes that code into new products. An existing supplier is left as it
// is: name and address are not refreshed from the invoice.
void TfrmPrincipal::CadastrarFornec_VELK(const QString& nome, const QString& endereco,
                                         int codCidade, const QString& inscEst, const QString& cnpj,
                                         const QString& telefone, int cep, const QString& uf,
                                         const QString& cidade, const QString& bairro,
                                         const QString& numero) {
    const QVariant existente = Primeiro(
        QStringLiteral("SELECT CODIGO FROM FORNEC WHERE CPF_CGC = :CNPJ"), {{"CNPJ", cnpj}});
    if (existente.isValid()) {
        m_codFornec = existente.toString();
        return;
    }
    // The code is the highest one plus one, taken just before the insert; the same number is then
    // published in m_codFornec.
    const int codigo = Proximo(QStringLiteral("SELECT MAX(CODIGO) FROM FORNEC"));
    // Cut to 40 characters and stored twice, as NOME and as NOMEFANTASIA.
    const QString nomeFornec = nome.left(40).toUpper();
    ExecutaSql(Retaguarda(),
               QStringLiteral("INSERT INTO FORNEC (CODIGO, NOME, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                              "CEP, TELEFONE, CPF_CGC, INSCEST, NUM_END, NOMEFANTASIA, "
                              "CODIGOCIDADE) VALUES (:CODIGO, :NOME, :ENDERECO, :BAIRRO, :CIDADE, "
                              ":ESTADO, :CEP, :TELEFONE, :CPF_CGC, :INSCEST, :NUM_END, "
                              ":NOMEFANTASIA, :CODIGOCIDADE)"),
               {{"CODIGO", codigo},
                {"NOME", nomeFornec},
                {"ENDERECO", endereco.toUpper()},
                {"BAIRRO", bairro.left(20).toUpper()},
                // The column holds 40 characters; a longer town name is cut.
                {"CIDADE", cidade.toUpper().left(40)},
                {"ESTADO", uf.toUpper()},
                {"CEP", cep},
                {"TELEFONE", telefone},
                {"CPF_CGC", cnpj},
                {"INSCEST", inscEst},
                {"NUM_END", SomenteNumeros(numero).left(10)},
                {"NOMEFANTASIA", nomeFornec},
                {"CODIGOCIDADE", codCidade}});
    m_codFornec = QString::number(codigo);
}

// Finds or creates the product for an invoice item, following the check boxes of the page. Returns
// its code as text, or "0" when the options chosen neither found nor created one; ImportaNota
// turns that "0" into a NULL CODP. It reads m_ufDestin and m_codFornec, so both must be set before
// the call.
QString TfrmPrincipal::CadastrarProd_VELK(const QString& codFornec, const QString& descricao,
                                          const QString& ncm, const QString& codBarra,
                                          const QString& unidade) {
    QVariant sequencia, aliquota;
    // Only these two states have a rate here: 18 for MG and 17 for ES. For another state both
    // variants stay invalid, and even a taxed product is stored without SEQUENCIA, ALIQ and
    // ALIQ_ECF.
    if (m_ufDestin == u"MG" || m_ufDestin == u"ES") {
        aliquota = m_ufDestin == u"MG" ? 18 : 17;
        sequencia = Primeiro(QStringLiteral("SELECT SEQUENCIA FROM ALIQ WHERE ALIQ = :ALIQ"),
                             {{"ALIQ", aliquota}});
    }
    // Inserts the product and returns its new code. With tributado the tax columns are filled
    // (ICMS, CST 000, CSOSN 102 and the rate found above); without it they stay NULL.
    // semGtinSemCodigo says whether the text "SEM GTIN" counts as having no barcode.
    const auto registra = [&](bool tributado, bool semGtinSemCodigo) {
        const int numero = Proximo(QStringLiteral("SELECT MAX(NUMERO) FROM PRODUTO"));
        const int codigo = Proximo(QStringLiteral("SELECT MAX(CODIGO) FROM PRODUTO"));
        QString barra = codBarra;
        // A product without a barcode gets one made from its own code, padded with zeros to 13
        // digits: code 42 gives 0000000000042. This keeps CODIGOBARRA filled and different for
        // each such product.
        if (barra.isEmpty() || (semGtinSemCodigo && barra == u"SEM GTIN"))
            barra = QString::number(codigo).rightJustified(13, u'0');
        // ABREVIACAO is cut from this text, so both columns share the same upper-case start, 60
        // and 28 characters long.
        const QString desc = descricao.toUpper().left(60);
        ExecutaSql(
            Retaguarda(),
            QStringLiteral(
                "INSERT INTO PRODUTO (NUMERO, CODIGO, CODFOR, DESCRICAO, ABREVIACAO, REF, "
                "CODIGOBARRA, NBM, MODEL_EXTERNO, DESATIVA, SITTRIBUTARIA, CST, CSOSN, "
                "SEQUENCIA, ALIQ, ALIQ_ECF) VALUES (:NUMERO, :CODIGO, :CODFOR, :DESCRICAO, "
                ":ABREVIACAO, :REF, :CODIGOBARRA, :NBM, :MODEL_EXTERNO, 'NAO', :SITTRIBUTARIA, "
                ":CST, :CSOSN, :SEQUENCIA, :ALIQ, :ALIQ_ECF)"),
            {{"NUMERO", numero},
             {"CODIGO", codigo},
             {"CODFOR", m_codFornec.isEmpty() ? Nulo : QVariant(m_codFornec.toInt())},
             {"DESCRICAO", desc},
             {"ABREVIACAO", desc.left(28)},
             {"REF", unidade.left(3)},
             {"CODIGOBARRA", barra},
             {"NBM", ncm},
             {"MODEL_EXTERNO", codFornec},
             {"SITTRIBUTARIA", tributado ? QVariant(QStringLiteral("ICMS")) : Nulo},
             {"CST", tributado ? QVariant(QStringLiteral("000")) : Nulo},
             {"CSOSN", tributado ? QVariant(QStringLiteral("102")) : Nulo},
             {"SEQUENCIA", tributado ? sequencia : Nulo},
             {"ALIQ", tributado && aliquota.isValid() ? QVariant(aliquota.toString()) : Nulo},
             {"ALIQ_ECF", tributado && aliquota.isValid() ? QVariant(aliquota.toString()) : Nulo}});
        return QString::number(codigo);
    };

    QString codigo;
    // First option: match by barcode. "SEM GTIN" is the text an NF-e carries when the item has no
    // barcode, so it cannot identify a product and is left to the second option.
    if (ui.CBCad_CodBarra->isChecked() && codBarra != u"SEM GTIN") {
        QVariant achado;
        // An empty barcode is not looked up, as it could match an unrelated product; achado then
        // stays invalid and a new product is registered with a barcode made from its code.
        if (!codBarra.isEmpty())
            achado =
                Primeiro(QStringLiteral("SELECT CODIGO FROM PRODUTO WHERE CODIGOBARRA = :BARRA"),
                         {{"BARRA", codBarra}});
        if (achado.isValid()) {
            // A row whose code is not positive is not taken as a match and does not cause a
            // registration here either; codigo stays empty and the second option decides.
            if (achado.toInt() > 0)
                codigo = achado.toString();
        } else {
            codigo = registra(false, false);
        }
    }
    // Second option: register whatever is still without a code. This runs without a search, so the
    // item history consulted in ImportaNota is what keeps a repeated supplier item from being
    // created again.
    if (codigo.isEmpty() && ui.CBCadProd_RELAC->isChecked())
        codigo = registra(ui.CBCadProd_Trib->isChecked(), true);
    return codigo.isEmpty() ? QStringLiteral("0") : codigo;
}

// Writes one note to the database: supplier, then header, then one LANCNF2 row per item, while
// filling the tree on the way. The members set here (m_proprio, m_NDOC, m_NLANC, m_ufDestin,
// m_CODP) are shared with the helpers, so the order of the steps matters.
void TfrmPrincipal::ImportaNota(int indice) {
    // These references point into the list held by m_fisNFe, so that list must not be cleared or
    // reloaded while the note is being imported.
    const velk::TNFe& nfe = m_fisNFe->NotasFiscais().Items(indice).NFe();
    const auto& emitente = nfe.Emit;
    const auto& ender = emitente.EnderEmit;
    const auto& dest = nfe.Dest;
    const auto& tot = nfe.Total.ICMSTot;

    // One transaction per file: a database error leaves nothing of it; a
    // refusal keeps only the supplier registered on the way.
    TTransacao transacao(Retaguarda());
    // Has to come before the FORNEC query below, which expects to find the supplier, including one
    // inserted a moment ago in this same transaction.
    CadastrarFornec_VELK(emitente.xNome, ender.xLgr, ender.cMun, emitente.IE, emitente.CNPJCPF,
                         ender.fone, ender.CEP, ender.UF, ender.xMun, ender.xBairro, ender.nro);

    // Key used from here on for purchases: the supplier lookup, the duplicate test, the header's
    // CNPJ_DESTIN and the item history all use this form.
    const QString cnpjEmit = SomenteNumeros(emitente.CNPJCPF);
    QSqlQuery fornec = ExecutaSql(
        Retaguarda(),
        QStringLiteral("SELECT CODIGO, NOME, ENDERECO, INSCEST FROM FORNEC WHERE CPF_CGC = :CNPJ"),
        {{"CNPJ", cnpjEmit}});
    if (!fornec.next()) {
        transacao.Commit();
        Mensagem(QStringLiteral("Fornecedor não cadastrado - ") + emitente.xNome);
        return;
    }
    const QString cnpjEmpresa = SoLetrasDigitos(
        Primeiro(QStringLiteral("SELECT FIRST 1 CPF_CGC FROM EMPRESA ORDER BY CODIGO")).toString());
    // The note is an own issue when the issuer is the first company in EMPRESA. Both numbers pass
    // through SoLetrasDigitos so that they are compared in the same form, and a missing company
    // number is never taken as a match.
    m_proprio = !cnpjEmpresa.isEmpty() && cnpjEmpresa == SoLetrasDigitos(emitente.CNPJCPF);
    // Padded to nine digits, so number 1234 becomes 000001234. The duplicate test compares text,
    // so it has to use the same padding as the stored NDOC.
    m_NDOC = QString::number(nfe.Ide.nNF).rightJustified(9, u'0');

    // Own notes are identified by number alone among those marked P. Purchases need the issuer as
    // well, because two suppliers can use the same number; CNPJ_DESTIN holds the supplier in that
    // case.
    const QVariant duplicada =
        m_proprio ? Primeiro(QStringLiteral("SELECT FIRST 1 NLANC FROM LANCNF1 WHERE NDOC = :NDOC "
                                            "AND PROPRIO_TERCEIRO = 'P'"),
                             {{"NDOC", m_NDOC}})
                  : Primeiro(QStringLiteral("SELECT FIRST 1 NLANC FROM LANCNF1 WHERE NDOC = :NDOC "
                                            "AND CNPJ_DESTIN = :CNPJ"),
                             {{"NDOC", m_NDOC}, {"CNPJ", cnpjEmit}});
    // Committing before the return keeps a supplier registered above, although the note itself is
    // refused. The tree does not show the refused note, since MostraArvore comes later.
    if (duplicada.isValid()) {
        transacao.Commit();
        Mensagem(QStringLiteral("Nota: ") + m_NDOC + QStringLiteral(" Já importada, VERIFIQUE!"));
        return;
    }
    {
        velk::TIniFile ini(ArquivoConfIni());
        (void)ini.WriteString(SecaoNFE, QStringLiteral("NDOC_XML"), m_NDOC);
    }

    // Taken once per note and kept in the member, since the header, each item row and the
    // generator update after the commit must all carry the same number.
    m_NLANC = Proximo(QStringLiteral("SELECT MAX(NLANC) FROM LANCNF1"));
    // The recipient's part of the header: the supplier (purchase) or the
    // client (own issue).
    QVariant codFor, nomeDestin, enderecoDestin, bairro, cidade, uf, cep, fone, cnpjDestin, numEnd,
        inscEst, cfpo;
    try {
        if (m_proprio) {
            const auto& ed = dest.EnderDest;
            // When no client has this tax number the variant stays invalid and the header is
            // stored without a client code; the name and address still come from the document.
            codFor =
                Primeiro(QStringLiteral("SELECT FIRST 1 CODIGO FROM CLIENTES WHERE CPF = :CPF"),
                         {{"CPF", dest.CNPJCPF}});
            nomeDestin = dest.xNome.left(60);
            enderecoDestin = ed.xLgr.left(40);
            bairro = ed.xBairro.left(20);
            cidade = ed.xMun.left(30);
            uf = ed.UF;
            cep = ed.CEP;
            fone = ed.fone;
            cnpjDestin = SomenteNumeros(dest.CNPJCPF);
            const QString n = SomenteNumeros(ed.nro);
            // A street number that SomenteNumeros leaves empty is stored as 1, so NUM_END is not
            // blank.
            numEnd = n.isEmpty() ? QStringLiteral("1") : n.left(10);
            inscEst = dest.IE;
            // Sale code chosen by comparing the two states: an issuer in MG selling to MG gives
            // 5102, and selling to ES gives 6102.
            cfpo = ed.UF == ender.UF ? QStringLiteral("5102") : QStringLiteral("6102");
        } else {
            m_codFornec = fornec.value(0).toString();
            codFor = fornec.value(0);
            // Name and address come from the FORNEC row, which may differ from the invoice when
            // the supplier already existed; district, town, state and postal code come from the
            // document.
            nomeDestin = fornec.value(1).toString().left(60);
            enderecoDestin = fornec.value(2).toString().left(40);
            bairro = ender.xBairro.left(20);
            cidade = ender.xMun.left(30);
            uf = ender.UF;
            cep = ender.CEP;
            fone = ender.fone;
            cnpjDestin = cnpjEmit;
            const QString n = SomenteNumeros(ender.nro);
            numEnd = n.isEmpty() ? QStringLiteral("1") : n.left(10);
            // The state registration in the document wins. Only when it is empty is the one in
            // FORNEC used, and a supplier marked ISENTO there gets an empty text.
            const QString ieFornec = fornec.value(3).toString();
            if (!emitente.IE.isEmpty())
                inscEst = emitente.IE;
            else if (ieFornec != u"ISENTO")
                inscEst = SomenteNumeros(ieFornec);
            else
                inscEst = QString();
            // Same comparison for a purchase: 1102 when buyer and supplier are in the same state,
            // 2102 otherwise. This fills the header only; each item gets its own code through
            // TABCFOP.
            cfpo = dest.EnderDest.UF == ender.UF ? QStringLiteral("1102") : QStringLiteral("2102");
        }
    } catch (const std::exception& e) {
        Mensagem(QStringLiteral("Erro: ") + QString::fromUtf8(e.what()));
    }
    // Needed before the item loop, because CadastrarProd_VELK picks the tax rate from it. It is
    // the recipient's state, which in a purchase is not the supplier's state stored in UF_DESTIN.
    m_ufDestin = dest.EnderDest.UF;

    // Most totals fill two columns, the amount and its DIG_ counterpart, by naming the same
    // placeholder twice; IPI fills a third, VALORTOTALIPI. The delivery date is the day of the
    // import, and ST_NF is S only when the note has a tax substitution amount.
    ExecutaSql(
        Retaguarda(),
        QStringLiteral(
            "INSERT INTO LANCNF1 (NLANC, ENTRADA_SAIDA, PROPRIO_TERCEIRO, NDOC, SERIE, MODELO, "
            "TIPO_CLI_FOR, CODFOR, NOME_DESTIN, ENDERECO_DESTIN, BAIRRO_DESTIN, CIDADE_DESTIN, "
            "UF_DESTIN, CEP_DESTIN, FONE_FAX_DESTIN, CNPJ_DESTIN, NUM_END, INSCEST_DESTIN, CFPO, "
            "CONDPGTO, OBS, NATUREZAOPERACAO, DATAENTREGA, DATAEMISSAO, DATASAIDA, TOTALNOTA, "
            "DIG_TOTNF, TOTALPRODUTOS, DIG_TOTPRODUTO, BASECALCULO, DIG_BCI, VALORICMS, "
            "DIG_VRICMS, DESCONTO, DIG_DESCONTO, BASESUBSTITUICAO, DIG_BCI_SUB, ICMSSUBSTITUICAO, "
            "DIG_VRICMS_SUB, IPI, DIG_IPI, VALORTOTALIPI, FRETE, DIG_FRETE, SEGURO, DIG_SEGURO, "
            "OUTRASDESPESAS, DIG_DESPESAS, SITUACAO_NFE, PROTOCOLO, CHAVE_NFE, LOTE_NFE, "
            "FRETE_BCI, DIG_RATEIO_ST, DIG_DESC_RATEIO, DIG_DESCONTO_BCI, DIG_DESPESA_BCI, "
            "DIG_SEGURO_BCI, DIG_FRETE_NF, DIG_VRICMS_SUB_NF) VALUES (:NLANC, :ES, :PT, :NDOC, "
            ":SERIE, :MODELO, :TIPO, :CODFOR, :NOME, :ENDERECO, :BAIRRO, :CIDADE, :UF, :CEP, "
            ":FONE, :CNPJ, :NUM_END, :IE, :CFPO, :CONDPGTO, 'XML', :NATOP, :ENTREGA, :EMISSAO, "
            ":SAIDA, :VNF, :VNF, :VPROD, :VPROD, :VBC, :VBC, :VICMS, :VICMS, :VDESC, :VDESC, "
            ":VBCST, :VBCST, :VST, :VST, :VIPI, :VIPI, :VIPI, :VFRETE, :VFRETE, :VSEG, :VSEG, "
            ":VOUTRO, :VOUTRO, :SITUACAO, :PROTOCOLO, :CHAVE, 0, 'N', 'N', 'N', 'N', 'N', 'N', "
            "'S', :ST_NF)"),
        {{"NLANC", m_NLANC},
         {"ES", m_proprio ? QStringLiteral("S") : QStringLiteral("E")},
         {"PT", m_proprio ? QStringLiteral("P") : QStringLiteral("T")},
         {"NDOC", m_NDOC},
         {"SERIE", QString::number(nfe.Ide.serie)},
         {"MODELO", QString::number(nfe.Ide.modelo)},
         {"TIPO", m_proprio ? QStringLiteral("C") : QStringLiteral("F")},
         {"CODFOR", codFor},
         {"NOME", nomeDestin},
         {"ENDERECO", enderecoDestin},
         {"BAIRRO", bairro},
         {"CIDADE", cidade},
         {"UF", uf},
         {"CEP", cep},
         {"FONE", fone},
         {"CNPJ", cnpjDestin},
         {"NUM_END", numEnd},
         {"IE", inscEst},
         {"CFPO", cfpo},
         {"CONDPGTO", m_proprio ? QVariant(QStringLiteral("3")) : Nulo},
         {"NATOP", nfe.Ide.natOp.left(60)},
         {"ENTREGA", velk::Hoje()},
         {"EMISSAO", Data(nfe.Ide.dEmi)},
         {"SAIDA", Data(nfe.Ide.dSaiEnt)},
         {"VNF", Duas(tot.vNF)},
         {"VPROD", Duas(tot.vProd)},
         {"VBC", Duas(tot.vBC)},
         {"VICMS", Duas(tot.vICMS)},
         {"VDESC", Duas(tot.vDesc)},
         {"VBCST", Duas(tot.vBCST)},
         {"VST", Duas(tot.vST)},
         {"VIPI", Duas(tot.vIPI)},
         {"VFRETE", Duas(tot.vFrete)},
         {"VSEG", Duas(tot.vSeg)},
         {"VOUTRO", Duas(tot.vOutro)},
         {"SITUACAO", nfe.procNFe.xMotivo.left(40)},
         {"PROTOCOLO", nfe.procNFe.nProt},
         {"CHAVE", nfe.procNFe.chNFe},
         {"ST_NF", tot.vST > Currency() ? QVariant(QStringLiteral("S")) : Nulo}});

    // Comes before the loop because both tree methods append at the root: the heading groups have
    // to be in place before ArvoreItem adds the products after them.
    MostraArvore(nfe);

    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const auto& item = nfe.Det[i];
        const auto& prod = item.Prod;
        const auto& icms = item.Imposto.ICMS;
        const auto& ipi = item.Imposto.IPI;
        m_codProdFornec = prod.cProd.trimmed();
        // Cleared for each item, as the member would otherwise carry the previous item's product
        // into this one.
        m_CODP.clear();
        if (m_proprio) {
            // In an own issue the item code is already the company's product code, so no history
            // search is needed.
            m_CODP = prod.cProd;
        } else {
            try {
                // Reuses the product linked to this supplier's item code in an earlier purchase.
                // CODP > 0 skips rows stored without a product, so an item that was left unlinked
                // before gets another chance at registration below.
                const QVariant codp = Primeiro(
                    QStringLiteral("SELECT FIRST 1 L2.CODP FROM LANCNF2 L2 JOIN LANCNF1 L1 ON "
                                   "L1.NLANC = L2.NLANC WHERE L1.CNPJ_DESTIN = :CNPJ AND "
                                   "L2.COD_FORNEC = :COD AND L2.CODP > 0"),
                    {{"CNPJ", cnpjEmit}, {"COD", m_codProdFornec}});
                if (codp.isValid())
                    m_CODP = codp.toString();
            } catch (const std::exception& e) {
                Mensagem(QStringLiteral("Erro: Verifique o código do produto ") + prod.cProd +
                         QString::fromUtf8(e.what()));
            }
        }
        if (m_CODP.isEmpty()) {
            // Reached when neither the document nor the history gave a product. The "0" answer
            // means none, and is cleared so that the insert below writes NULL instead of a code
            // that does not exist.
            m_CODP = CadastrarProd_VELK(prod.cProd, prod.xProd, prod.NCM, prod.cEAN, prod.uCom);
            if (m_CODP == u"0")
                m_CODP.clear();
        }
        const QVariant cfopConv =
            Primeiro(QStringLiteral("SELECT CFOP_CONV FROM TABCFOP WHERE CODFISCAL = :CFOP"),
                     {{"CFOP", prod.CFOP}});
        // The supplier's operation code is replaced by its conversion from TABCFOP; without a row
        // there, the code of the document is kept.
        const QString cfop = cfopConv.isValid() ? cfopConv.toString() : prod.CFOP;
        // NREG counts across the whole table, not within the note. Reading MAX again for each item
        // works because the row just inserted is visible inside the same transaction.
        const int nreg = Proximo(QStringLiteral("SELECT MAX(NREG) FROM LANCNF2"));
        // The IPI rate and amount are copied only when the item has an IPI base; otherwise both
        // columns get zero.
        const bool comIPI = ipi.vBC > Currency();
        QVariant bcr;
        // Share of the product value that is taxed, in percent: a base of 700 on a product of 1000
        // gives 70. Without a base the column stays empty, and the test on vProd avoids dividing
        // by zero.
        if (icms.vBC > Currency() && prod.vProd != Currency())
            bcr = icms.vBC.ParaDouble() / prod.vProd.ParaDouble() * 100;
        // Quantity and unit price are stored with two decimals while VALORTOTAL is the document's
        // own total, so multiplying the stored columns need not give exactly that total. A CST
        // text of 60 is stored as 060.
        ExecutaSql(
            Retaguarda(),
            QStringLiteral(
                "INSERT INTO LANCNF2 (NREG, NLANC, CODP, COD_FORNEC, DESCRICAO, REFCX, QTDE, "
                "VALOR, VALORTOTAL, CFOP, CST, CSOSN, NBM, DESCONTO_VALOR, FRETE_IT, ICMS, "
                "BCI_IT, VRICMS_IT, BCR, BASE_ICMSUB, VALOR_ICMSUB, IPI, IPI_IT) VALUES (:NREG, "
                ":NLANC, :CODP, :COD_FORNEC, :DESCRICAO, :REFCX, :QTDE, :VALOR, :VALORTOTAL, "
                ":CFOP, :CST, :CSOSN, :NBM, :DESCONTO, :FRETE, :ICMS, :BCI, :VRICMS, :BCR, "
                ":BASE_ST, :VALOR_ST, :IPI, :IPI_IT)"),
            {{"NREG", nreg},
             {"NLANC", m_NLANC},
             {"CODP", m_CODP.isEmpty() ? Nulo : QVariant(m_CODP)},
             {"COD_FORNEC", m_proprio ? Nulo : QVariant(prod.cProd)},
             {"DESCRICAO", prod.xProd.toUpper().left(60)},
             {"REFCX", prod.uCom.left(3)},
             {"QTDE", Duas(prod.qCom)},
             {"VALOR", Duas(prod.vUnCom)},
             {"VALORTOTAL", Duas(prod.vProd)},
             {"CFOP", cfop},
             {"CST", u'0' + velk::CSTIcmsParaTexto(icms.CST).left(2)},
             {"CSOSN", velk::CSOSNIcmsParaTexto(icms.CSOSN)},
             {"NBM", prod.NCM},
             {"DESCONTO", Duas(prod.vDesc)},
             {"FRETE", Duas(prod.vFrete)},
             {"ICMS", Duas(icms.pICMS)},
             {"BCI", Duas(icms.vBC)},
             {"VRICMS", Duas(icms.vICMS)},
             {"BCR", bcr},
             {"BASE_ST", Duas(icms.vBCST)},
             {"VALOR_ST", Duas(icms.vICMSST)},
             {"IPI", comIPI ? Duas(ipi.pIPI) : 0.0},
             {"IPI_IT", comIPI ? Duas(ipi.vIPI) : 0.0}});
        // Adds this item to the tree; on the last one it also adds the closing groups.
        ArvoreItem(nfe, i);
    }
    // The generator is moved only after the commit, because Firebird generators are not undone by
    // a rollback. Adding the number minus the current value sets it exactly: at 120 with note 125
    // it moves by 5, so the next number handed out is 126.
    transacao.Commit();
    // The next header number the back office hands out follows this one.
    // (the generator moves when the row is fetched)
    Primeiro(QStringLiteral("SELECT GEN_ID(LANCNF1_NLANC_GEN, CAST(:NLANC AS BIGINT) - "
                            "GEN_ID(LANCNF1_NLANC_GEN, 0)) FROM RDB$DATABASE"),
             {{"NLANC", m_NLANC}});
    Mensagem(QStringLiteral("Importação completada "));
}

// Adds the heading part of a note to the tree: protocol, identification, referenced documents,
// issuer and recipient. It appends without clearing, so notes from the same file follow one
// another.
void TfrmPrincipal::MostraArvore(const velk::TNFe& nfe) {
    QTreeWidget* t = ui.trvwNFe;
    auto* raiz = t->invisibleRootItem();
    const auto& ide = nfe.Ide;
    const auto& proc = nfe.procNFe;
    // The labels already include the equals sign and are joined directly to the value, unlike the
    // pairs given to Grupo, which adds the sign itself. These lines sit at the top level, not
    // inside a group.
    const std::pair<const char*, QString> topo[] = {
        {"dhRecbto= ", DataTexto(proc.dhRecbto)},
        {"nProt= ", proc.nProt},
        {"digVal= ", proc.digVal},
        {"cStat= ", QString::number(proc.cStat)},
        {"xMotivo= ", proc.xMotivo},
        {"cNF= ", QString::number(ide.cNF)},
        {"natOp= ", ide.natOp},
        {"indPag= ", velk::IndicadorPagamentoParaTexto(ide.indPag)},
        {"modelo= ", QString::number(ide.modelo)},
        {"serie= ", QString::number(ide.serie)},
        {"nNF= ", QString::number(ide.nNF)},
        {"dEmi= ", DataTexto(ide.dEmi)},
        {"dSaiEnt= ", DataTexto(ide.dSaiEnt)},
        {"hSaiEnt= ", DataTexto(ide.hSaiEnt)},
        {"finNFe= ", velk::FinalidadeNFeParaTexto(ide.finNFe)},
        {"verProc= ", ide.verProc},
        {"cUF= ", QString::number(ide.cUF)},
        {"cMunFG= ", QString::number(ide.cMunFG)},
        {"tpImp= ", velk::TipoImpressaoParaTexto(ide.tpImp)},
        {"tpEmis= ", velk::TipoEmissaoParaTexto(ide.tpEmis)},
        {"cDV= ", QString::number(ide.cDV)},
        {"tpAmb= ", velk::TipoAmbienteParaTexto(ide.tpAmb)},
        {"procEmi= ", velk::ProcessoEmissaoParaTexto(ide.procEmi)},
        {"dhCont= ", DataTexto(ide.dhCont)},
        {"xJust= ", ide.xJust},
    };
    for (const auto& [rotulo, valor] : topo)
        LinhaArvore(raiz, QString::fromLatin1(rotulo) + valor);

    // The NFRef node is created even when nothing is referenced; its children are numbered from 1.
    auto* refs = LinhaArvore(raiz, QStringLiteral("NFRef"));
    for (int i = 0; i < ide.NFref.Count(); ++i) {
        const auto& r = ide.NFref[i];
        Grupo(refs, QStringLiteral("NFRef") + QString::number(i + 1),
              {{"refNFe", r.refNFe}, {"refCTe", r.refCTe}});
    }
    // A generic lambda, so one layout serves the issuer's and the recipient's address, whatever
    // their types, as long as they have these fields.
    const auto endereco = [](QTreeWidgetItem* pai, const QString& nome, const auto& e) {
        Grupo(pai, nome,
              {{"xLgr", e.xLgr},
               {"nro", e.nro},
               {"xCpl", e.xCpl},
               {"xBairro", e.xBairro},
               {"cMun", QString::number(e.cMun)},
               {"xMun", e.xMun},
               {"UF", e.UF},
               {"CEP", QString::number(e.CEP)},
               {"cPais", QString::number(e.cPais)},
               {"xPais", e.xPais},
               {"fone", e.fone}});
    };
    const auto& em = nfe.Emit;
    auto* grupoEmit = Grupo(raiz, QStringLiteral("Emit"),
                            {{"CNPJ", em.CNPJCPF},
                             {"xNome", em.xNome},
                             {"xFant", em.xFant},
                             {"IE", em.IE},
                             {"IEST", em.IEST},
                             {"IM", em.IM},
                             {"CNAE", em.CNAE}});
    endereco(grupoEmit, QStringLiteral("EnderEmit"), em.EnderEmit);
    // The group appears only when its CNPJ is filled, so ordinary notes do not show an empty one.
    if (!nfe.Avulsa.CNPJ.isEmpty())
        Grupo(raiz, QStringLiteral("Avulsa"),
              {{"CNPJ", nfe.Avulsa.CNPJ},
               {"xOrgao", nfe.Avulsa.xOrgao},
               {"UF", nfe.Avulsa.UF},
               {"vDAR", Texto2(nfe.Avulsa.vDAR)}});
    const auto& de = nfe.Dest;
    auto* dest = Grupo(raiz, QStringLiteral("Dest"),
                       {{"CNPJ", de.CNPJCPF},
                        {"xNome", de.xNome},
                        {"IE", de.IE},
                        {"ISUF", de.ISUF},
                        {"email", de.Email}});
    endereco(dest, QStringLiteral("EnderDest"), de.EnderDest);
}

// Adds one item with its taxes and, when it is the last, the totals, transport, billing and
// additional data. It must be called in item order after MostraArvore, and a note without items
// does not get the closing groups.
void TfrmPrincipal::ArvoreItem(const velk::TNFe& nfe, int indice) {
    auto* raiz = ui.trvwNFe->invisibleRootItem();
    const auto& item = nfe.Det[indice];
    const auto& p = item.Prod;
    // The node is labelled with the item number from the document, not with the loop index. The
    // quantity is shown with four decimals, although the database receives two.
    auto* prod = Grupo(raiz, QStringLiteral("Produto") + QString::number(p.nItem),
                       {{"CFOP", p.CFOP},
                        {"cProd", p.cProd},
                        {"cEAN", p.cEAN},
                        {"xProd", p.xProd},
                        {"NCM", p.NCM},
                        {"uCom", p.uCom},
                        {"qCom", p.qCom.ParaTextoXml(4)},
                        {"vUnCom", Texto2(Currency::DeDouble(p.vUnCom))},
                        {"vProd", Texto2(p.vProd)},
                        {"vFrete", Texto2(p.vFrete)},
                        {"vDesc", Texto2(p.vDesc)},
                        {"infAdProd", item.infAdProd}});
    // For import declarations, medicines and weapons only the first entry is shown, and the count
    // is tested first because index 0 does not exist in an empty list.
    if (p.DI.Count() > 0)
        Grupo(prod, QStringLiteral("DI"), {{"nDI", p.DI[0].nDi}});
    if (p.med.Count() > 0)
        Grupo(prod, QStringLiteral("Medicamento"), {{"vPMC", Texto2(p.med[0].vPMC)}});
    if (p.arma.Count() > 0)
        Grupo(prod, QStringLiteral("Arma"), {{"nSerie", p.arma[0].nSerie}});
    // Fuel data is a single record rather than a list, so a product code of 0 is what marks it as
    // absent.
    if (p.comb.cProdANP != 0)
        Grupo(prod, QStringLiteral("Combustivel"),
              {{"cProdANP", QString::number(p.comb.cProdANP)}});
    const auto& imp = item.Imposto;
    // The tax groups below are added for every item, whether or not the tax applies; a tax that is
    // absent shows the default values of its record.
    auto* imposto = LinhaArvore(prod, QStringLiteral("Imposto"));
    Grupo(imposto, QStringLiteral("ICMS"),
          {{"CST", velk::CSTIcmsParaTexto(imp.ICMS.CST)},
           {"CSOSN", velk::CSOSNIcmsParaTexto(imp.ICMS.CSOSN)},
           {"vBC", Texto2(imp.ICMS.vBC)},
           {"pICMS", Texto2(imp.ICMS.pICMS)},
           {"vICMS", Texto2(imp.ICMS.vICMS)},
           {"vBCST", Texto2(imp.ICMS.vBCST)},
           {"vICMSST", Texto2(imp.ICMS.vICMSST)}});
    Grupo(imposto, QStringLiteral("IPI"),
          {{"CST", velk::CstIpiParaTexto(imp.IPI.CST)},
           {"vBC", Texto2(imp.IPI.vBC)},
           {"pIPI", Texto2(imp.IPI.pIPI)},
           {"vIPI", Texto2(imp.IPI.vIPI)}});
    Grupo(imposto, QStringLiteral("II"), {{"vII", Texto2(imp.II.vII)}});
    Grupo(imposto, QStringLiteral("PIS"),
          {{"CST", velk::CSTPisParaTexto(imp.PIS.CST)}, {"vPIS", Texto2(imp.PIS.vPIS)}});
    Grupo(imposto, QStringLiteral("PISST"), {{"vPIS", Texto2(imp.PISST.vPIS)}});
    Grupo(imposto, QStringLiteral("COFINS"),
          {{"CST", velk::CSTCofinsParaTexto(imp.COFINS.CST)},
           {"vCOFINS", Texto2(imp.COFINS.vCOFINS)}});
    Grupo(imposto, QStringLiteral("COFINSST"), {{"vCOFINS", Texto2(imp.COFINSST.vCOFINS)}});
    Grupo(imposto, QStringLiteral("ISSQN"), {{"vISSQN", Texto2(imp.ISSQN.vISSQN)}});

    // Earlier items stop here. With three items, only the call with index 2 goes on to the closing
    // groups, so they appear once and after the last product.
    if (indice != nfe.Det.Count() - 1)
        return;
    // After the last item: the closing groups of the document.
    const auto& t = nfe.Total;
    auto* total = LinhaArvore(raiz, QStringLiteral("Total"));
    Grupo(total, QStringLiteral("ICMSTot"),
          {{"vBC", Texto2(t.ICMSTot.vBC)},
           {"vICMS", Texto2(t.ICMSTot.vICMS)},
           {"vBCST", Texto2(t.ICMSTot.vBCST)},
           {"vST", Texto2(t.ICMSTot.vST)},
           {"vProd", Texto2(t.ICMSTot.vProd)},
           {"vFrete", Texto2(t.ICMSTot.vFrete)},
           {"vSeg", Texto2(t.ICMSTot.vSeg)},
           {"vDesc", Texto2(t.ICMSTot.vDesc)},
           {"vIPI", Texto2(t.ICMSTot.vIPI)},
           {"vOutro", Texto2(t.ICMSTot.vOutro)},
           {"vNF", Texto2(t.ICMSTot.vNF)}});
    Grupo(total, QStringLiteral("ISSQNtot"), {{"vServ", Texto2(t.ISSQNtot.vServ)}});
    Grupo(total, QStringLiteral("retTrib"), {{"vRetPIS", Texto2(t.retTrib.vRetPIS)}});
    const auto& tr = nfe.Transp;
    auto* transp = Grupo(raiz, QStringLiteral("Transp"),
                         {{"modFrete", velk::ModalidadeFreteParaTexto(tr.modFrete)}});
    Grupo(transp, QStringLiteral("Transporta"),
          {{"CNPJCPF", tr.Transporta.CNPJCPF}, {"xNome", tr.Transporta.xNome}});
    Grupo(transp, QStringLiteral("retTransp"), {{"vServ", Texto2(tr.retTransp.vServ)}});
    Grupo(transp, QStringLiteral("veicTransp"), {{"placa", tr.veicTransp.placa}});
    for (int i = 0; i < tr.Reboque.Count(); ++i)
        Grupo(transp, QStringLiteral("Reboque"), {{"placa", tr.Reboque[i].placa}});
    // Each volume keeps its own seals beneath it. Weights are shown with three decimals, unlike
    // the two used for money.
    for (int i = 0; i < tr.Vol.Count(); ++i) {
        auto* vol = Grupo(transp, QStringLiteral("Volume"),
                          {{"qVol", QString::number(tr.Vol[i].qVol)},
                           {"pesoL", tr.Vol[i].pesoL.ParaTextoXml(3)},
                           {"pesoB", tr.Vol[i].pesoB.ParaTextoXml(3)}});
        for (int j = 0; j < tr.Vol[i].Lacres.Count(); ++j)
            Grupo(vol, QStringLiteral("Lacre"), {{"nLacre", tr.Vol[i].Lacres[j].nLacre}});
    }
    auto* cobr = LinhaArvore(raiz, QStringLiteral("Cobr"));
    Grupo(cobr, QStringLiteral("Fat"),
          {{"nFat", nfe.Cobr.Fat.nFat}, {"vLiq", Texto2(nfe.Cobr.Fat.vLiq)}});
    // One node per instalment, under the same Cobr node as the invoice data; an instalment without
    // a due date shows an empty dVenc.
    for (int i = 0; i < nfe.Cobr.Dup.Count(); ++i)
        Grupo(cobr, QStringLiteral("Duplicata"),
              {{"nDup", nfe.Cobr.Dup[i].nDup},
               {"dVenc", DataTexto(nfe.Cobr.Dup[i].dVenc)},
               {"vDup", Texto2(nfe.Cobr.Dup[i].vDup)}});
    auto* inf = Grupo(raiz, QStringLiteral("InfAdic"),
                      {{"infAdFisco", nfe.InfAdic.infAdFisco}, {"infCpl", nfe.InfAdic.infCpl}});
    for (int i = 0; i < nfe.InfAdic.obsCont.Count(); ++i)
        Grupo(
            inf, QStringLiteral("obsCont"),
            {{"xCampo", nfe.InfAdic.obsCont[i].xCampo}, {"xTexto", nfe.InfAdic.obsCont[i].xTexto}});
    for (int i = 0; i < nfe.InfAdic.obsFisco.Count(); ++i)
        Grupo(inf, QStringLiteral("obsFisco"),
              {{"xCampo", nfe.InfAdic.obsFisco[i].xCampo},
               {"xTexto", nfe.InfAdic.obsFisco[i].xTexto}});
    for (int i = 0; i < nfe.InfAdic.procRef.Count(); ++i)
        Grupo(inf, QStringLiteral("procRef"), {{"nProc", nfe.InfAdic.procRef[i].nProc}});
    // Either of the two state fields is enough to show the export group, though only UFSaidaPais
    // is printed, next to the place of export.
    if (!nfe.exporta.UFSaidaPais.isEmpty() || !nfe.exporta.UFembarq.isEmpty())
        Grupo(raiz, QStringLiteral("exporta"),
              {{"UFSaidaPais", nfe.exporta.UFSaidaPais}, {"xLocExporta", nfe.exporta.xLocExporta}});
    // Shown when at least one of the three purchase references is filled; the others then appear
    // empty.
    if (!nfe.compra.xNEmp.isEmpty() || !nfe.compra.xPed.isEmpty() || !nfe.compra.xCont.isEmpty())
        Grupo(
            raiz, QStringLiteral("compra"),
            {{"xNEmp", nfe.compra.xNEmp}, {"xPed", nfe.compra.xPed}, {"xCont", nfe.compra.xCont}});
}

} // namespace brindor
