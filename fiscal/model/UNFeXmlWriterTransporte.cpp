// Groups after the totals: transport (transp), intermediary, additional
// information, export, purchase, sugar cane, technical responsible, and the
// authorisation protocol that closes an nfeProc document.
#include "UFisChaveAcesso.h"
#include "UFisValidacao.h"
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

namespace velk {

using namespace nfexml;

namespace {

// The run of veicTransp and of every reboque.
void DadosVeiculo(TFisXmlWriter& w, TFisXmlElemento& no, const QString& placa, const QString& UF,
                  const QString& RNTC, const QString& idPlaca, const QString& idUF,
                  const QString& idRNTC) {
    // The ids arrive as parameters because the same tags carry different ids in the two groups:
    // X19 to X21 for the towing vehicle and X23 to X25 for a trailer. The plate is required even
    // where another field caused the group to be written.
    no->AppendChild(
        w.AppendTypedField(tcStr, idPlaca, "placa", 6, 7, req, placa, "Placa do Veículo"));
    no->AppendChild(w.AppendTypedField(tcStr, idUF, "UF", 2, 2, opt, UF, "Sigla da UF"));
    // The state is optional, so an empty one is not checked. An unknown one has already been
    // appended and stays in the document; the alert is the only consequence.
    if (!UF.isEmpty() && !ValidarSiglaUF(UF))
        w.AddWriterAlert(idUF, "UF", "Sigla da UF", kInvalido);
    no->AppendChild(w.AppendTypedField(tcStr, idRNTC, "RNTC", 1, 20, opt, RNTC,
                                       "Registro Nacional de Transportador de Carga (ANTT)"));
}

// One obsCont or obsFisco of the additional information: the field name goes
// out as given and is only checked.
template <typename Item>
TFisXmlElemento Observacao(TFisXmlWriter& w, const QString& tag, const QString& idCampo,
                           const QString& idTexto, const Item& obs) {
    auto no = w.CreateWriterElement(tag);
    // The untrimmed name goes into the attribute, while the trimmed copy below serves only the
    // checks. For " Pedido " the blanks are written, but the length tested is 6.
    no->SetAttribute(QStringLiteral("xCampo"), obs.xCampo);
    const QString campo = obs.xCampo.trimmed();
    // A name of 20 characters passes and one of 21 raises the length alert. A name made only of
    // blanks trims to nothing and raises the missing-value alert. The element is returned in
    // either case.
    if (campo.size() > 20)
        w.AddWriterAlert(idCampo, "xCampo", "Identificação do Campo", kTamanhoMaior);
    else if (campo.isEmpty())
        w.AddWriterAlert(idCampo, "xCampo", "Identificação do Campo", kNenhumValor);
    no->AppendChild(
        w.AppendTypedField(tcStr, idTexto, "xTexto", 1, 60, req, obs.xTexto, "Conteúdo do Campo"));
    return no;
}

// An element holding the text as it is, without the checks of a typed field.
TFisXmlElemento Texto(TFisXmlWriter& w, const QString& tag, const QString& texto) {
    // The element is created even for empty text, so a caller that wants a field left out has to
    // test it first.
    auto no = w.CreateWriterElement(tag);
    no->SetContent(texto);
    return no;
}

} // namespace

// --- transport -------------------------------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarTransp() {
    // There is no empty test: transp is returned even when only the freight mode is known, since
    // modFrete is a required field.
    const TTransp& transp = FNFe->Transp;
    auto no = CreateWriterElement(QStringLiteral("transp"));
    no->AppendChild(AppendTypedField(tcStr, "X02", "modFrete", 1, 1, req,
                                     ModalidadeFreteParaTexto(transp.modFrete),
                                     "Modalidade do frete"));
    // The carrier, withheld ICMS and vehicle builders return null when they have nothing to write,
    // and the result is passed on untested. Trailers and volumes come as lists and are attached by
    // AnexaTodos, each at its own place between the single fields.
    no->AppendChild(GerarTransporta());
    no->AppendChild(GerarRetTransp());
    no->AppendChild(GerarVeicTransp());
    AnexaTodos(no, GerarReboque());
    no->AppendChild(AppendTypedField(tcStr, "X25a", "vagao", 1, 20, opt, transp.vagao,
                                     "Identificação do vagão"));
    no->AppendChild(AppendTypedField(tcStr, "X25b", "balsa", 1, 20, opt, transp.balsa,
                                     "Identificação da balsa"));
    AnexaTodos(no, GerarVol());
    return no;
}

// Builds the carrier group from whatever is known about it. Any one of the six fields opens it,
// and the fields that are blank are then skipped or offered as optional.
TFisXmlElemento TNFeXmlWriter::GerarTransporta() {
    const TTransporta& t = FNFe->Transp.Transporta;
    if (Vazio(t.CNPJCPF) && Vazio(t.xNome) && Vazio(t.IE) && Vazio(t.xEnder) && Vazio(t.xMun) &&
        Vazio(t.UF))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("transporta"));
    // The tax number is passed as required, so this outer test is what makes it optional. Without
    // it, a carrier known only by name would still request a CNPJ or CPF.
    if (!Vazio(t.CNPJCPF))
        no->AppendChild(AppendCnpjCpfField("X04", "X05", t.CNPJCPF, req, true));
    no->AppendChild(
        AppendTypedField(tcStr, "X06", "xNome", 1, 60, opt, t.xNome, "Razão Social ou nome"));
    // Only the exact upper-case word, after trimming, is kept as text: " ISENTO " becomes
    // "ISENTO". Any other value, "isento" included, goes through Digitos. The normalised result is
    // both written and validated below.
    const QString IE = t.IE.trimmed() == u"ISENTO" ? QStringLiteral("ISENTO") : Digitos(t.IE);
    no->AppendChild(AppendTypedField(tcStr, "X07", "IE", 2, 14, opt, IE,
                                     "Inscrição Estadual do Transportador"));
    // The check runs only when the option asks for it and a registration was given. It needs the
    // carrier's state as well, because ValidarIE judges the number against t.UF. A failure adds an
    // alert after the field has been written.
    if (Opcoes().ValidarInscricoes && !Vazio(t.IE) && !ValidarIE(IE, t.UF))
        AddWriterAlert("X07", "IE", "Inscrição Estadual do Transportador", kInvalido);
    no->AppendChild(
        AppendTypedField(tcStr, "X08", "xEnder", 1, 60, opt, t.xEnder, "Endereço Completo"));
    no->AppendChild(
        AppendTypedField(tcStr, "X09", "xMun", 1, 60, opt, t.xMun, "Nome do município"));
    // The test encloses the alert too, so a carrier without a state does not raise an
    // invalid-state alert.
    if (!Vazio(t.UF)) {
        no->AppendChild(AppendTypedField(tcStr, "X10", "UF", 1, 2, opt, t.UF, "Sigla da UF"));
        if (!ValidarSiglaUF(t.UF))
            AddWriterAlert("X10", "UF", "Sigla da UF", kInvalido);
    }
    return no;
}

// Builds the group for ICMS withheld on the freight, or returns null when none of its six values
// is filled.
TFisXmlElemento TNFeXmlWriter::GerarRetTransp() {
    const TretTransp& r = FNFe->Transp.retTransp;
    // A municipality code of zero or less counts as not given. Any single value opens the group,
    // and from then on all six fields are required: with only a CFOP filled, the four amounts are
    // requested at zero and cMunFG is passed as "0", shorter than its minimum of 7 characters.
    if (!Positivo(r.vServ) && !Positivo(r.vBCRet) && !Positivo(r.pICMSRet) &&
        !Positivo(r.vICMSRet) && Vazio(r.CFOP) && r.cMunFG <= 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("retTransp"));
    no->AppendChild(
        AppendTypedField(tcDe2, "X12", "vServ", 1, 15, req, Valor(r.vServ), "Valor do Serviço"));
    no->AppendChild(AppendTypedField(tcDe2, "X13", "vBCRet", 1, 15, req, Valor(r.vBCRet),
                                     "BC da Retenção do ICMS"));
    no->AppendChild(AppendTypedField(tcDe2, "X14", "pICMSRet", 1, 5, req, Valor(r.pICMSRet),
                                     "Alíquota da Retenção"));
    no->AppendChild(AppendTypedField(tcDe2, "X15", "vICMSRet", 1, 15, req, Valor(r.vICMSRet),
                                     "Valor do ICMS Retido"));
    no->AppendChild(AppendTypedField(tcEsp, "X16", "CFOP", 4, 4, req, Digitos(r.CFOP), "CFOP"));
    no->AppendChild(AppendTypedField(tcStr, "X17", "cMunFG", 7, 7, req, QString::number(r.cMunFG),
                                     "Código do município de ocorrência do fato gerador"));
    // The numeric code is checked here, not the text made from it. The field is already appended,
    // so the alert does not remove it.
    if (!ValidarCodigoMunicipio(r.cMunFG))
        AddWriterAlert("X17", "cMunFG", "Código do município de ocorrência do fato gerador",
                       kInvalido);
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarVeicTransp() {
    const TveicTransp& v = FNFe->Transp.veicTransp;
    // Any of the three values opens the group, but DadosVeiculo then treats the plate as required.
    // A vehicle given only by its RNTC is therefore written with a request for the missing plate.
    if (Vazio(v.placa) && Vazio(v.UF) && Vazio(v.RNTC))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("veicTransp"));
    DadosVeiculo(*this, no, v.placa, v.UF, v.RNTC, "X19", "X20", "X21");
    return no;
}

TFisXmlNodes TNFeXmlWriter::GerarReboque() {
    const TReboqueCollection& reboques = FNFe->Transp.Reboque;
    // Five trailers pass and a sixth raises the alert, yet all six are returned. The alert comes
    // before the trailers' own alerts because the count is tested ahead of the loop.
    if (reboques.Count() > 5)
        AlertaOcorrencias("X22", "reboque", "Reboque", 5);
    TFisXmlNodes nos;
    nos.reserve(reboques.Count());
    for (int i = 0; i < reboques.Count(); ++i) {
        const TReboqueCollectionItem& r = reboques[i];
        auto no = CreateWriterElement(QStringLiteral("reboque"));
        DadosVeiculo(*this, no, r.placa, r.UF, r.RNTC, "X23", "X24", "X25");
        nos.push_back(std::move(no));
    }
    return nos;
}

// Makes one vol for each entry, with no limit on their number and no test for blank entries: an
// entry with nothing filled still yields an element, since the quantity is required.
TFisXmlNodes TNFeXmlWriter::GerarVol() {
    const TVolCollection& vols = FNFe->Transp.Vol;
    TFisXmlNodes nos;
    nos.reserve(vols.Count());
    for (int i = 0; i < vols.Count(); ++i) {
        const TVolCollectionItem& v = vols[i];
        auto no = CreateWriterElement(QStringLiteral("vol"));
        no->AppendChild(AppendTypedField(tcInt, "X27", "qVol", 1, 15, req, v.qVol,
                                         "Quantidade de volumes transportados"));
        no->AppendChild(AppendTypedField(tcStr, "X28", "esp", 1, 60, opt, v.esp,
                                         "Espécie dos volumes transportados"));
        no->AppendChild(AppendTypedField(tcStr, "X29", "marca", 1, 60, opt, v.marca,
                                         "Marca dos volumes transportados"));
        no->AppendChild(AppendTypedField(tcStr, "X30", "nVol", 1, 60, opt, v.nVol,
                                         "Numeração dos volumes transportados"));
        no->AppendChild(AppendTypedField(tcDe3, "X31", "pesoL", 1, 15, opt, Valor(v.pesoL),
                                         "Peso Líquido (em kg)"));
        no->AppendChild(AppendTypedField(tcDe3, "X32", "pesoB", 1, 15, opt, Valor(v.pesoB),
                                         "Peso Bruto (em kg)"));
        // Seals belong to their volume, so the index of the current volume is passed and the
        // result is attached before the volume is moved into the list.
        AnexaTodos(no, GerarLacres(i));
        nos.push_back(std::move(no));
    }
    return nos;
}

// Idx is a position in Transp.Vol, not in the seals. It has to be from 0 to Count() - 1, which the
// loop in GerarVol ensures; this method does not test it.
TFisXmlNodes TNFeXmlWriter::GerarLacres(int Idx) {
    const TLacresCollection& lacres = FNFe->Transp.Vol[Idx].Lacres;
    TFisXmlNodes nos;
    nos.reserve(lacres.Count());
    for (int i = 0; i < lacres.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("lacres"));
        no->AppendChild(AppendTypedField(tcStr, "X34", "nLacre", 1, 60, req, lacres[i].nLacre,
                                         "Número dos Lacres"));
        nos.push_back(std::move(no));
    }
    return nos;
}

// --- intermediary and additional information ------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarInfIntermed() {
    const TinfIntermed& inter = FNFe->infIntermed;
    // Below 4.00 the group is dropped even when its data is filled. From 4.00 on, either value
    // opens it and both are then required, so an identifier without a CNPJ still requests the
    // CNPJ.
    if (FNFe->infNFe.Versao < 4.00 || (Vazio(inter.CNPJ) && Vazio(inter.idCadIntTran)))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("infIntermed"));
    no->AppendChild(AppendTypedField(tcStr, "YB02", "CNPJ", 14, 14, req, inter.CNPJ,
                                     "CNPJ do Intermediador da Transação"));
    no->AppendChild(AppendTypedField(tcStr, "YB03", "idCadIntTran", 2, 60, req, inter.idCadIntTran,
                                     "Identificador cadastrado no intermediador"));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarInfAdic() {
    const TInfAdic& inf = FNFe->InfAdic;
    // All five sources are tested, so a single observation or referenced process is enough to open
    // infAdic without any free text.
    if (Vazio(inf.infAdFisco) && Vazio(inf.infCpl) && inf.obsCont.Count() == 0 &&
        inf.obsFisco.Count() == 0 && inf.procRef.Count() == 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("infAdic"));
    no->AppendChild(AppendTypedField(tcStr, "Z02", "infAdFisco", 1, 2000, opt, inf.infAdFisco,
                                     "Informações Adicionais de Interesse do Fisco"));
    no->AppendChild(AppendTypedField(tcStr, "Z03", "infCpl", 1, 5000, opt, inf.infCpl,
                                     "Informações Complementares de interesse do Contribuinte"));
    // The three lists follow the two texts in this fixed order, and an empty list adds nothing.
    AnexaTodos(no, GerarObsCont());
    AnexaTodos(no, GerarObsFisco());
    AnexaTodos(no, GerarProcRef());
    return no;
}

// Differs from GerarObsFisco only in the collection, tag, ids and alert text. The shared template
// works with both item types because it needs nothing but xCampo and xTexto, so a change there
// affects both groups.
TFisXmlNodes TNFeXmlWriter::GerarObsCont() {
    const TobsContCollection& obs = FNFe->InfAdic.obsCont;
    if (obs.Count() > 10)
        AlertaOcorrencias("Z04", "obsCont", "Observações de interesse do Contribuite", 10);
    TFisXmlNodes nos;
    nos.reserve(obs.Count());
    for (int i = 0; i < obs.Count(); ++i)
        nos.push_back(Observacao(*this, QStringLiteral("obsCont"), "Z05", "Z06", obs[i]));
    return nos;
}

TFisXmlNodes TNFeXmlWriter::GerarObsFisco() {
    const TobsFiscoCollection& obs = FNFe->InfAdic.obsFisco;
    // Ten observations pass and an eleventh raises one alert; none is left out.
    if (obs.Count() > 10)
        AlertaOcorrencias("Z07", "obsFisco", "Observações de interesse do Fisco", 10);
    TFisXmlNodes nos;
    nos.reserve(obs.Count());
    for (int i = 0; i < obs.Count(); ++i)
        nos.push_back(Observacao(*this, QStringLiteral("obsFisco"), "Z08", "Z09", obs[i]));
    return nos;
}

// Makes one procRef for each referenced process, with its number and origin required. There is no
// version test here.
TFisXmlNodes TNFeXmlWriter::GerarProcRef() {
    const TprocRefCollection& procs = FNFe->InfAdic.procRef;
    TFisXmlNodes nos;
    nos.reserve(procs.Count());
    for (int i = 0; i < procs.Count(); ++i) {
        const TprocRefCollectionItem& p = procs[i];
        auto no = CreateWriterElement(QStringLiteral("procRef"));
        no->AppendChild(AppendTypedField(tcStr, "Z11", "nProc", 1, 60, req, p.nProc,
                                         "Identificador do processo ou ato concessório"));
        no->AppendChild(AppendTypedField(tcStr, "Z12", "indProc", 1, 1, req,
                                         IndicadorProcessoParaTexto(p.indProc),
                                         "Indicador da origem do processo"));
        // taNenhum stands for no type given, and in that case the tag is not requested at all.
        if (p.tpAto != taNenhum)
            no->AppendChild(AppendTypedField(tcStr, "Z13", "tpAto", 2, 2, opt,
                                             TpAtoParaTexto(p.tpAto), "Tipo do ato concessório"));
        nos.push_back(std::move(no));
    }
    // The limit counts the source entries after they have been built, so this alert follows those
    // of the individual processes. All entries stay in the list.
    if (procs.Count() > 100)
        AlertaOcorrencias("Z10", "procRef", "Observações de interesse do Fisco", 100);
    return nos;
}

// --- export, purchase, sugar cane ------------------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarExporta() {
    const TExporta& e = FNFe->exporta;
    // Two sets of source fields exist, and the version picks one while ignoring the other. A 4.00
    // document with only UFembarq and xLocEmbarq filled gets no exporta, because from 3.10 on the
    // builder looks at UFSaidaPais and xLocExporta.
    if (FNFe->infNFe.Versao < 3.10) {
        if (Vazio(e.UFembarq) && Vazio(e.xLocEmbarq))
            return nullptr;
        auto no = CreateWriterElement(QStringLiteral("exporta"));
        no->AppendChild(AppendTypedField(tcStr, "ZA02", "UFEmbarq", 2, 2, req, e.UFembarq,
                                         "Sigla da UF de Embarque ou de transposição de "
                                         "fronteira"));
        // This check is not guarded by an empty test, because the state is required once the group
        // is open. With only the place filled, the blank state is checked too.
        if (!ValidarSiglaUF(e.UFembarq))
            AddWriterAlert("ZA02", "UFEmbarq",
                           "Sigla da UF de Embarque ou de transposição de "
                           "fronteira",
                           kInvalido);
        no->AppendChild(AppendTypedField(tcStr, "ZA03", "xLocEmbarq", 1, 60, req, e.xLocEmbarq,
                                         "Local de Embarque ou de transposição de fronteira"));
        return no;
    }
    // The dispatch place is not part of the test: xLocDespacho alone does not open the group and
    // is then not written.
    if (Vazio(e.UFSaidaPais) && Vazio(e.xLocExporta))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("exporta"));
    no->AppendChild(AppendTypedField(tcStr, "ZA02", "UFSaidaPais", 2, 2, req, e.UFSaidaPais,
                                     "Sigla da UF de Embarque ou de transposição de fronteira"));
    if (!ValidarSiglaUF(e.UFSaidaPais))
        AddWriterAlert("ZA02", "UFSaidaPais",
                       "Sigla da UF de Embarque ou de transposição de fronteira", kInvalido);
    no->AppendChild(AppendTypedField(tcStr, "ZA03", "xLocExporta", 1, 60, req, e.xLocExporta,
                                     "Descrição do Local de Embarque ou de transposição de "
                                     "fronteira"));
    no->AppendChild(AppendTypedField(tcStr, "ZA04", "xLocDespacho", 1, 60, opt, e.xLocDespacho,
                                     "Descrição do local de despacho"));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarCompra() {
    const TCompra& c = FNFe->compra;
    // Any one of the three references opens the group. Since they are all optional, the blank ones
    // cause no missing-value request.
    if (Vazio(c.xNEmp) && Vazio(c.xPed) && Vazio(c.xCont))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("compra"));
    no->AppendChild(
        AppendTypedField(tcStr, "ZB02", "xNEmp", 1, 22, opt, c.xNEmp, "Nota de Empenho"));
    no->AppendChild(AppendTypedField(tcStr, "ZB03", "xPed", 1, 60, opt, c.xPed, "Pedido"));
    no->AppendChild(AppendTypedField(tcStr, "ZB04", "xCont", 1, 60, opt, c.xCont, "Contrato"));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarCana() {
    const Tcana& c = FNFe->cana;
    // Only the harvest, the reference month, the daily supplies and the deductions open the group.
    // Totals alone do not: a document with just qTotMes filled gets no cana.
    if (Vazio(c.safra) && Vazio(c.ref) && c.fordia.Count() == 0 && c.deduc.Count() == 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("cana"));
    no->AppendChild(
        AppendTypedField(tcStr, "ZC02", "safra", 4, 9, opt, c.safra, "Identificação da safra"));
    no->AppendChild(
        AppendTypedField(tcStr, "ZC03", "ref", 4, 9, opt, c.ref, "Mês e ano de referência"));
    // The daily supplies stand between the reference month and the monthly quantities, and the
    // deductions between the quantities and the closing amounts. The totals are taken from the
    // document as given and are not recomputed from either list.
    AnexaTodos(no, GerarForDia());
    no->AppendChild(AppendTypedField(tcDe10, "ZC07", "qTotMes", 1, 21, req, c.qTotMes,
                                     "Quantidade Total do Mês"));
    no->AppendChild(AppendTypedField(tcDe10, "ZC08", "qTotAnt", 1, 21, req, c.qTotAnt,
                                     "Quantidade Total Anterior"));
    no->AppendChild(AppendTypedField(tcDe10, "ZC09", "qTotGer", 1, 21, req, c.qTotGer,
                                     "Quantidade Total Geral"));
    AnexaTodos(no, GerarDeduc());
    no->AppendChild(AppendTypedField(tcDe2, "ZC13", "vFor", 1, 15, req, Valor(c.vFor),
                                     "Valor dos Fornecimentos"));
    no->AppendChild(AppendTypedField(tcDe2, "ZC14", "vTotDed", 1, 15, req, Valor(c.vTotDed),
                                     "Valor Total da Dedução"));
    no->AppendChild(AppendTypedField(tcDe2, "ZC15", "vLiqFor", 1, 15, req, Valor(c.vLiqFor),
                                     "Valor Líquido dos Fornecimentos"));
    return no;
}

TFisXmlNodes TNFeXmlWriter::GerarForDia() {
    const TForDiaCollection& dias = FNFe->cana.fordia;
    // The limit matches the longest month. It counts entries only, so two entries for the same day
    // count as two and are both written.
    if (dias.Count() > 31)
        AlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
    TFisXmlNodes nos;
    nos.reserve(dias.Count());
    for (int i = 0; i < dias.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("forDia"));
        // The day is an attribute of forDia, not a child element, and is written without a leading
        // zero: day 5 gives "5".
        no->SetAttribute(QStringLiteral("dia"), QString::number(dias[i].dia));
        no->AppendChild(AppendTypedField(tcDe10, "ZC06", "qtde", 11, 21, req, Valor(dias[i].qtde),
                                         "Quantidade"));
        nos.push_back(std::move(no));
    }
    return nos;
}

TFisXmlNodes TNFeXmlWriter::GerarDeduc() {
    const TDeducCollection& deducoes = FNFe->cana.deduc;
    // Ten deductions pass and an eleventh raises the alert. The loop below still writes them all.
    if (deducoes.Count() > 10)
        AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
    TFisXmlNodes nos;
    nos.reserve(deducoes.Count());
    for (int i = 0; i < deducoes.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("deduc"));
        no->AppendChild(AppendTypedField(tcStr, "ZC11", "xDed", 1, 60, req, deducoes[i].xDed,
                                         "Descrição da Dedução"));
        no->AppendChild(AppendTypedField(tcDe2, "ZC12", "vDed", 1, 15, req, Valor(deducoes[i].vDed),
                                         "Valor da Dedução"));
        nos.push_back(std::move(no));
    }
    return nos;
}

// --- technical responsible and protocol ----------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarInfRespTec() {
    const TinfRespTec& resp = FNFe->infRespTec;
    // The CNPJ alone decides about the group; contact, e-mail and telephone do not open it. Once
    // it is open, those three are required.
    if (resp.CNPJ.isEmpty())
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("infRespTec"));
    no->AppendChild(AppendCnpjField("#82", resp.CNPJ, 1058, true));
    no->AppendChild(AppendTypedField(tcStr, "#083", "xContato", 2, 60, req, resp.xContato,
                                     "Nome da pessoa a ser contatada"));
    no->AppendChild(AppendTypedField(tcStr, "#084", "email", 6, 60, req, resp.email,
                                     "E-mail da pessoa jurídica a ser contatada"));
    no->AppendChild(AppendTypedField(tcStr, "#085", "fone", 7, 12, req, resp.fone,
                                     "Telefone da pessoa jurídica a ser contatada"));
    // The code itself is a secret of the issuer: only its hash with the key
    // of this write goes into the document.
    if (IdCSRT != 0 && !CSRT.isEmpty()) {
        // The identifier and the hash are written together or not at all, so an identifier of zero
        // or an empty code leaves out both. Unlike the contact data, IdCSRT and CSRT belong to the
        // writer and not to the document, so they have to be set before this group is built.
        no->AppendChild(
            AppendTypedField(tcInt, "#086", "idCSRT", 2, 2, req, IdCSRT, "Identificador do CSRT"));
        // FpChaveNFe has to hold the access key of this document by the time this runs, because
        // the hash is calculated here and binds the code to that key. A key left from an earlier
        // write would give a hash for the wrong document.
        no->AppendChild(AppendTypedField(tcStr, "#087", "hashCSRT", 28, 28, req,
                                         CalcularHashCSRT(CSRT, FpChaveNFe), "Hash do CSRT"));
    }
    return no;
}

// Returns an element even when procNFe holds no answer, so whether a protocol belongs in the
// document has to be decided by the caller.
TFisXmlElemento TNFeXmlWriter::GerarProtNFe() {
    const TProcNFe& proc = FNFe->procNFe;
    auto no = CreateWriterElement(QStringLiteral("protNFe"));
    no->SetAttribute(QStringLiteral("versao"), VersaoTexto());
    // infProt is attached to protNFe before it is filled, and the returned pointer is used to add
    // its children in sequence. Only protNFe is returned, since it already contains the rest.
    auto inf = no->AppendChild(CreateWriterElement(QStringLiteral("infProt")));
    // The authority's answer is copied as it came: no checks and no clean-up.
    inf->AppendChild(Texto(*this, "tpAmb", TipoAmbienteParaTexto(proc.tpAmb)));
    inf->AppendChild(Texto(*this, "verAplic", proc.verAplic));
    inf->AppendChild(Texto(*this, "chNFe", proc.chNFe));
    // The flag passed with the receipt time is true from layout 3.10 on and false below it, so the
    // same moment can be written differently depending on the version.
    inf->AppendChild(
        Texto(*this, "dhRecbto", DataHoraComFuso(proc.dhRecbto, FNFe->infNFe.Versao >= 3.10)));
    inf->AppendChild(Texto(*this, "nProt", proc.nProt));
    inf->AppendChild(Texto(*this, "digVal", proc.digVal));
    // The status is held as a number and has to be turned into text: 100 gives "100", and a status
    // never filled in as other than 0 gives "0", not an empty element.
    inf->AppendChild(Texto(*this, "cStat", QString::number(proc.cStat)));
    inf->AppendChild(Texto(*this, "xMotivo", proc.xMotivo));
    return no;
}

} // namespace velk
