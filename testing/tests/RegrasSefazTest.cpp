// The business rules of the fake tax authority: each one rejects a
// schema-valid document that breaks it, with the authority's code and text,
// and authorises the same document mended.
#include "NotaRegrasTeste.h"
#include "SefazFalsa.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

// Both functions act on the same note, one after the other, so conserta may undo the change or
// settle it in another way, such as giving the state that matches a changed cUF. The code and the
// text are compared exactly.
struct Caso {
    const char* nome;
    std::function<void(Nota&)> quebra;
    std::function<void(Nota&)> conserta; // after quebra
    int cStat;
    const char* xMotivo;
};

} // namespace

// The sale as it is breaks no rule: authorised, online and offline, with
// and without an identified consumer, with IBS and CBS.
TEST(RegrasSefaz, DocumentoCorretoAutorizado) {
    // Each variant changes a fresh sale. The names appear in the trace of a failure.
    const std::vector<std::pair<const char*, std::function<void(Nota&)>>> variantes = {
        {"venda", [](Nota&) {}},
        {"contingência", Contingencia},
        {"contingência com CPF",
         [](Nota& n) {
             Contingencia(n);
             // Consumer type 2 in the offline QR code, with the CPF padded to 14 digits.
             n.destCPF = QStringLiteral("12345678909");
         }},
        {"contingência com CNPJ",
         [](Nota& n) {
             Contingencia(n);
             // Consumer type 1 in the offline QR code, with the CNPJ as it is.
             n.destCNPJ = QStringLiteral("11222333000181");
         }},
        {"IBS e CBS",
         [](Nota& n) {
             n.itens[0].ibscbs = true;
             n.itens[1].ibscbs = true;
             // Venda totalled the items before they had IBS and CBS. Without this call the items
             // would have the group and the document no totals for it; with it the base is 7.00 +
             // 14.00 = 21.00.
             Totaliza(n);
         }},
        {"dois pagamentos, sem troco",
         [](Nota& n) {
             // 10.00 + 11.00 is exactly the vNF of 21.00, so Xml writes no vTroco.
             n.pagamentos = {{QStringLiteral("01"), 1000}, {QStringLiteral("03"), 1100}};
         }},
        {"produção", [](Nota& n) { n.tpAmb = QStringLiteral("1"); }},
    };
    // One authority serves all the variants and keeps what it authorises, hence the separate
    // numbers, 3001 onwards.
    Cliente cliente;
    int numero = 3000;
    for (const auto& [nome, variante] : variantes) {
        SCOPED_TRACE(nome);
        Nota n = Venda();
        n.nNF = ++numero;
        variante(n);
        const Protocolo p = Envia(cliente, n);
        EXPECT_EQ(p.cStat.toStdString(), "100") << p.xMotivo.toStdString();
        // An authorised document has a protocol number of 15 characters.
        EXPECT_EQ(p.nProt.size(), 15);
    }
}

// Each rule rejects the document that breaks it with its code and text,
// without a protocol number and without keeping it; mended, it is authorised.
TEST(RegrasSefaz, CadaRegraRejeitaEOConsertoPassa) {
    using Mexe = std::function<void(Nota&)>;
    // Shifts one stored total and leaves the items alone. A total Totaliza does not fill, such as
    // vFrete, starts at 0 here and so becomes the shift itself.
    const auto total = [](const char* campo, qint64 mais) -> Mexe {
        return [campo, mais](Nota& n) { n.totais[campo] += mais; };
    };
    // Mends a shifted total by rebuilding both maps from the items, which also drops added entries
    // and resets comIBSCBSTot.
    const Mexe totaliza = [](Nota& n) { Totaliza(n); };
    const auto qr = [](std::function<QString(QString)> mexe) -> Mexe {
        return [mexe](Nota& n) { n.mexeNoQR = mexe; };
    };
    // An empty function makes Xml use the QR code as QRCode built it.
    const Mexe qrCerto = [](Nota& n) { n.mexeNoQR = nullptr; };
    // Serves to break and to mend: with a changing function the offline QR code is spoiled, and
    // with {} it stays correct. Both times the note is the same contingency sale with a CPF, so
    // the code is the one thing that differs.
    const auto offline = [](std::function<QString(QString)> mexe) -> Mexe {
        return [mexe](Nota& n) {
            Contingencia(n);
            n.destCPF = QStringLiteral("12345678909");
            n.mexeNoQR = mexe;
        };
    };
    // Replaces each occurrence and does nothing when there is no match, in which case the document
    // would be authorised and the case fail. The bars in the patterns tie them to whole
    // parameters, so digits inside the key are not hit. The pointers are kept, so the arguments
    // must be literals.
    const auto troca = [](const char* de, const char* para) {
        return [de, para](QString t) {
            return t.replace(QString::fromUtf8(de), QString::fromUtf8(para));
        };
    };
    // A key of the same sale with number 1002. The cases use numbers from 2002 on, so it matches
    // none of their keys.
    const QString kOutraChave = QStringLiteral("35261212345678000195650010000010021403169280");
    const Caso casos[] = {
        {"chave de outro código",
         [](Nota& n) {
             // Position 35 is where cNF starts: 2 + 4 + 14 + 2 + 3 + 9 + 1 characters come before
             // it. The cNF element keeps 40316928, so the Id no longer matches the fields.
             n.mexeNaChave = [](QString c) { return c.replace(35, 8, QStringLiteral("52781934")); };
         },
         [](Nota& n) { n.mexeNaChave = nullptr; }, 502,
         "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
         "campos correspondentes"},
        {"dígito da chave", [](Nota& n) { n.dvErrado = true; }, [](Nota& n) { n.dvErrado = false; },
         253, "Rejeição: Digito Verificador da chave de acesso composta inválida"},
        {"cUF de outro estado", [](Nota& n) { n.cUF = QStringLiteral("43"); },
         [](Nota& n) { n.UF = QStringLiteral("RS"); }, 247,
         "Rejeição: Sigla da UF do Emitente diverge da UF autorizadora"},
        {"CNPJ do emitente", [](Nota& n) { n.CNPJ = QStringLiteral("12345678000196"); },
         [](Nota& n) { n.CNPJ = QStringLiteral("11222333000181"); }, 207,
         "Rejeição: CNPJ do emitente inválido"},
        {"CNPJ alfanumérico do emitente",
         [](Nota& n) { n.CNPJ = QStringLiteral("12ABC34501DE36"); },
         [](Nota& n) { n.CNPJ = QStringLiteral("12ABC34501DE35"); }, 207,
         "Rejeição: CNPJ do emitente inválido"},
        {"cNF 12345678", [](Nota& n) { n.cNF = QStringLiteral("12345678"); },
         [](Nota& n) { n.cNF = QStringLiteral("52781934"); }, 897,
         "Rejeição: Código numérico em formato inválido"},
        {"cNF 00000000", [](Nota& n) { n.cNF = QStringLiteral("00000000"); },
         [](Nota& n) { n.cNF = QStringLiteral("00000001"); }, 897,
         "Rejeição: Código numérico em formato inválido"},
        {"cNF 87654321", [](Nota& n) { n.cNF = QStringLiteral("87654321"); },
         [](Nota& n) { n.cNF = QStringLiteral("87654312"); }, 897,
         "Rejeição: Código numérico em formato inválido"},
        {"cNF igual ao número",
         [](Nota& n) { n.cNF = QString::number(n.nNF).rightJustified(8, u'0'); },
         [](Nota& n) { ++n.nNF; }, 897, "Rejeição: Código numérico em formato inválido"},
        {"contingência sem entrada nem justificativa",
         [](Nota& n) { n.tpEmis = QStringLiteral("9"); }, Contingencia, 557,
         "Rejeição: A Justificativa de entrada em contingência deve ser informada"},
        {"justificativa em emissão normal",
         [](Nota& n) {
             Contingencia(n);
             // Puts the normal emission back after Contingencia filled the time and the reason, so
             // just those two are out of place.
             n.tpEmis = QStringLiteral("1");
         },
         [](Nota& n) {
             // An empty dhCont alone makes Xml leave out both elements; xJust is cleared with it
             // to leave the note as it was.
             n.dhCont.clear();
             n.xJust.clear();
         },
         556,
         "Rejeição: Justificativa de entrada em contingência não deve ser informada para tipo "
         "de emissão normal"},
        {"CNPJ do destinatário", [](Nota& n) { n.destCNPJ = QStringLiteral("11222333000182"); },
         [](Nota& n) { n.destCNPJ = QStringLiteral("11222333000181"); }, 208,
         "Rejeição: CNPJ do destinatário inválido"},
        {"CPF do destinatário", [](Nota& n) { n.destCPF = QStringLiteral("12345678900"); },
         [](Nota& n) { n.destCPF = QStringLiteral("12345678909"); }, 237,
         "Rejeição: CPF do destinatário inválido"},
        {"CPF de dígitos iguais", [](Nota& n) { n.destCPF = QStringLiteral("11111111111"); },
         [](Nota& n) { n.destCPF.clear(); }, 237, "Rejeição: CPF do destinatário inválido"},
        {"operação interestadual", [](Nota& n) { n.idDest = QStringLiteral("2"); },
         [](Nota& n) { n.idDest = QStringLiteral("1"); }, 707,
         "Rejeição: NFC-e para operação interestadual ou com o exterior"},
        {"não consumidor final", [](Nota& n) { n.indFinal = QStringLiteral("0"); },
         [](Nota& n) { n.indFinal = QStringLiteral("1"); }, 716,
         "Rejeição: NFC-e em operação não destinada a consumidor final"},
        {"não presencial", [](Nota& n) { n.indPres = QStringLiteral("2"); },
         [](Nota& n) { n.indPres = QStringLiteral("4"); }, 717,
         "Rejeição: NFC-e em operação não presencial"},
        {"DANFE retrato", [](Nota& n) { n.tpImp = QStringLiteral("1"); },
         [](Nota& n) { n.tpImp = QStringLiteral("5"); }, 709,
         "Rejeição: NFC-e com formato de DANFE inválido"},
        {"CFOP de fora do estado", [](Nota& n) { n.itens[1].CFOP = QStringLiteral("6102"); },
         [](Nota& n) { n.itens[1].CFOP = QStringLiteral("5405"); }, 725,
         "Rejeição: NFC-e com CFOP inválido"},
        {"com frete", [](Nota& n) { n.modFrete = QStringLiteral("0"); },
         [](Nota& n) { n.modFrete = QStringLiteral("9"); }, 990,
         "Rejeição: NFC-e com modalidade de frete diferente de 9 (Sem Ocorrência de "
         "Transporte)"},
        {"cEAN", [](Nota& n) { n.itens[1].cEAN = QStringLiteral("7891000315508"); },
         [](Nota& n) { n.itens[1].cEAN = QStringLiteral("7891000315507"); }, 611,
         "Rejeição: cEAN inválido"},
        {"cEANTrib", [](Nota& n) { n.itens[1].cEANTrib = QStringLiteral("96385075"); },
         [](Nota& n) { n.itens[1].cEANTrib = QStringLiteral("96385074"); }, 612,
         "Rejeição: cEANTrib inválido"},
        {"vProd dois centavos acima de qCom x vUnCom",
         [](Nota& n) {
             // 7.02 against 2.0000 x 3.5000 = 7.00. The totals are summed again so that they agree
             // with the items and the product rule alone is broken.
             n.itens[0].vProd += 2;
             Totaliza(n);
         },
         [](Nota& n) {
             // Works on the already broken value: 702 - 1 = 701, one cent above the product and
             // not back at 700.
             n.itens[0].vProd -= 1; // a cent either way is tolerated
             Totaliza(n);
         },
         629,
         "Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e "
         "Quantidade Comercial"},
        {"vBC", total("vBC", 1), totaliza, 531,
         "Rejeição: Total da BC ICMS difere do somatório dos itens"},
        {"vICMS", total("vICMS", -1), totaliza, 532,
         "Rejeição: Total do ICMS difere do somatório dos itens"},
        {"vBCST", total("vBCST", 100), totaliza, 533,
         "Rejeição: Total da BC ICMS-ST difere do somatório dos itens"},
        {"vST", total("vST", 1), totaliza, 534,
         "Rejeição: Total do ICMS-ST difere do somatório dos itens"},
        {"vFrete", total("vFrete", 1), totaliza, 535,
         "Rejeição: Total do Frete difere do somatório dos itens"},
        {"vSeg", total("vSeg", 1), totaliza, 536,
         "Rejeição: Total do Seguro difere do somatório dos itens"},
        {"vDesc", total("vDesc", 1), totaliza, 537,
         "Rejeição: Total do Desconto difere do somatório dos itens"},
        {"vIPI", total("vIPI", 1), totaliza, 538,
         "Rejeição: Total do IPI difere do somatório dos itens"},
        {"vProd", total("vProd", 100), totaliza, 564,
         "Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
        {"vPIS", total("vPIS", 1), totaliza, 602,
         "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"},
        {"vTotTrib", total("vTotTrib", 1), totaliza, 685,
         "Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"},
        {"vNF", total("vNF", 1), totaliza, 610,
         "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."},
        {"vIBSUF do total",
         [](Nota& n) {
             n.itens[0].ibscbs = true;
             Totaliza(n);
             // Must follow Totaliza, which would overwrite it. The one item with IBS has 0.01 and
             // the total now says 0.02. The repair sums again but leaves the item's group, so the
             // mended document still has IBS and CBS.
             n.totaisIBSCBS["vIBSUF"] += 1;
         },
         totaliza, 991,
         "Rejeição: Total do IBS e da CBS difere do somatório dos itens (gIBS/gIBSUF/vIBSUF)"},
        {"vCBS do total",
         [](Nota& n) {
             n.itens[1].ibscbs = true;
             Totaliza(n);
             // The item's vCBS is 0.06, so a total of zero is a mismatch and not an absent value.
             n.totaisIBSCBS["vCBS"] = 0;
         },
         totaliza, 991,
         "Rejeição: Total do IBS e da CBS difere do somatório dos itens (gCBS/vCBS)"},
        {"totais de IBS e CBS sem item", [](Nota& n) { n.comIBSCBSTot = true; }, totaliza, 992,
         "Rejeição: Grupo de totais do IBS e da CBS informado sem item com IBS e CBS"},
        {"só sem pagamento",
         [](Nota& n) {
             // Pays 0.00 of 21.00, yet the expected answer is 769 for the missing payment and not
             // 865 for a payment below the total. Troco is negative, so no change is written.
             n.pagamentos = {{QStringLiteral("90"), 0}};
         },
         [](Nota& n) {
             // Exactly the vNF, so the repair needs no change either.
             n.pagamentos = {{QStringLiteral("17"), 2100}};
         },
         769, "Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento"},
        {"pagamento menor",
         [](Nota& n) {
             // One cent below the vNF of 21.00, the smallest shortfall there can be.
             n.pagamentos = {{QStringLiteral("01"), 2099}};
         },
         [](Nota& n) {
             // Adds the missing cent as a second payment, which shows that the payments are
             // summed: 20.99 + 0.01 = 21.00.
             n.pagamentos.append({QStringLiteral("03"), 1});
         },
         865, "Rejeição: Total dos pagamentos menor que o total da nota"},
        {"sem troco", [](Nota& n) { n.semTroco = true; }, [](Nota& n) { n.semTroco = false; }, 866,
         "Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que "
         "o total da nota"},
        {"troco a mais", [](Nota& n) { n.trocoAMais = 1; }, [](Nota& n) { n.trocoAMais = 0; }, 869,
         "Rejeição: Valor do troco incorreto"},
        {"troco sem excesso",
         [](Nota& n) {
             n.pagamentos = {{QStringLiteral("03"), 2100}};
             // With an exact payment Troco is 0, so the document claims 1.00 of change where none
             // is due. Setting this back to 0 removes the element.
             n.trocoAMais = 100;
         },
         [](Nota& n) { n.trocoAMais = 0; }, 869, "Rejeição: Valor do troco incorreto"},
        {"sem QR code", [](Nota& n) { n.semSuplemento = true; },
         [](Nota& n) { n.semSuplemento = false; }, 394,
         "Rejeição: Nota Fiscal sem a informação do QR-Code"},
        {"QR code do endereço de produção", qr(troca("/qrcode", "/producao/qrcode")), qrCerto, 395,
         "Rejeição: Endereço do site da UF da Consulta via QR-Code diverge do previsto"},
        {"QR code de outra chave", qr([kOutraChave](QString t) {
             // Keeps the text up to the first '=', which is the address and the parameter name,
             // and puts the version and environment back as they were. The key is the one
             // parameter that differs.
             return t.section(u'=', 0, 0) + u'=' + kOutraChave + QStringLiteral("|3|2");
         }),
         qrCerto, 397, "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (chAcesso)"},
        {"QR code do outro ambiente", qr(troca("|3|2", "|3|1")), qrCerto, 397,
         "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (tpAmb)"},
        {"QR code da versão 1", qr([](QString t) {
             // The first 44 characters after the '=' are the document's own key, so the old layout
             // still names the right document.
             const QString chave = t.section(u'=', 1).left(44);
             // Keeps the address and swaps the query for the one with named parameters. The total
             // and the ICMS are those of the sale, 21.00 and 1.26 + 2.70 = 3.96; the repeated
             // letters are filler of the needed length, since Envia also expects the document to
             // pass the schema.
             return t.section(u'?', 0, 0) + QStringLiteral("?chNFe=") + chave +
                    QStringLiteral("&nVersao=100&tpAmb=2&dhEmi=") + QString(50, u'a') +
                    QStringLiteral("&vNF=21.00&vICMS=3.96&digVal=") + QString(56, u'b') +
                    QStringLiteral("&cIdToken=000001&cHashQRCode=") + QString(40, u'C');
         }),
         qrCerto, 398, "Rejeição: Parâmetro nVersao do QR-Code difere do previsto"},
        {"QR code offline de outro dia", offline(troca("|17|21.00|", "|18|21.00|")), offline({}),
         397, "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (dia)"},
        {"QR code offline de outro total", offline(troca("|21.00|", "|21.10|")), offline({}), 397,
         "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (vNF)"},
        {"QR code offline de outro CPF", offline(troca("|00012345678909|", "|00098765432100|")),
         offline({}), 397, "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (idDest)"},
        {"QR code offline sem o consumidor", offline(troca("|2|00012345678909|", "|||")),
         offline({}), 397, "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (tpIdDest)"},
        {"QR code offline mal assinado", offline([](QString t) {
             // The signature comes after the last bar, and Base64 has no bar, so the signed
             // parameters stay correct and the signature alone is replaced.
             return t.left(t.lastIndexOf(u'|') + 1) + QStringLiteral("QUJDRA==");
         }),
         offline({}), 994, "Rejeição: Assinatura do QR-Code difere da calculada"},
    };
    // Shared by all the cases, so a document authorised in one is still held in the next.
    Cliente cliente;
    int numero = 2000;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from a fresh sale, so no change carries over to the next one.
        Nota n = Venda();
        // A number of its own: the authority holds one document per number,
        // and a repair may take the next one.
        numero += 2;
        // Set before quebra, because the case with cNF equal to the number reads it. Steps of two
        // leave the odd number free for the repair that adds one.
        n.nNF = numero;
        c.quebra(n);
        // Sending also stores the key in the note, and the lookup by n.chave below relies on that.
        const Protocolo rejeicao = Envia(cliente, n);
        EXPECT_EQ(rejeicao.cStat.toStdString(), std::to_string(c.cStat));
        EXPECT_EQ(rejeicao.xMotivo.toStdString(), c.xMotivo);
        EXPECT_EQ(rejeicao.nProt, QString());
        EXPECT_TRUE(cliente.sefaz.protocolo(n.chave).isEmpty());
        // The same note is mended and written again from its fields, key included. Most repairs
        // keep the number, which the rejected document must therefore not have taken.
        c.conserta(n);
        const Protocolo autorizacao = Envia(cliente, n);
        EXPECT_EQ(autorizacao.cStat.toStdString(), "100") << autorizacao.xMotivo.toStdString();
        // The key may have changed with the repair; n.chave is the one just sent.
        EXPECT_FALSE(cliente.sefaz.protocolo(n.chave).isEmpty());
    }
}

// A batch answered later: the receipt query gives the rejection of the
// document that breaks a rule and the protocol of the one that does not.
TEST(RegrasSefaz, LoteAssincronoRejeitaNaConsultaDoRecibo) {
    Cliente cliente;
    // Scripts the answer to the next batch: 103, received, with a receipt in place of the
    // protocols.
    cliente.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103));
    Nota boa = Venda();
    Nota ruim = Venda();
    ruim.nNF = 1002;
    // Equal to the number 1002 padded to eight digits, which breaks the cNF rule, code 897. The
    // other note keeps its valid cNF.
    ruim.cNF = QStringLiteral("00001002");
    // Written out here because Envi makes a synchronous batch of one document; this one has two
    // and indSinc 0. The correct note goes first, and the checks below read the protocols in that
    // order.
    const QByteArray envi =
        QByteArrayLiteral("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                          "<idLote>7</idLote><indSinc>0</indSinc>") +
        Xml(boa, cliente.sefaz, cliente.certificado) +
        Xml(ruim, cliente.sefaz, cliente.certificado) + "</enviNFe>";
    const QString recibo = Campo(cliente.Pede(ServicoSefaz::Autorizacao, envi), "nRec");
    const QByteArray consulta = cliente.Pede(
        ServicoSefaz::RetAutorizacao,
        "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2"
        "</tpAmb><nRec>" +
            recibo.toUtf8() + "</nRec></consReciNFe>");
    // The last opening tag belongs to the second document. The closing tags start with "</", so
    // the search does not find them.
    const qsizetype segundo = consulta.lastIndexOf("<protNFe");
    // Campo returns the first cStat it meets, so the text is cut at a protocol to skip the one of
    // the answer itself.
    EXPECT_EQ(Campo(consulta.mid(consulta.indexOf("<protNFe")), "cStat"), QStringLiteral("100"));
    EXPECT_EQ(Campo(consulta.mid(segundo), "cStat"), QStringLiteral("897"));
    EXPECT_EQ(Campo(consulta.mid(segundo), "chNFe"), ruim.chave);
    // Looked up after the receipt query: the authorised document is held under its key and the
    // rejected one is not.
    EXPECT_FALSE(cliente.sefaz.protocolo(boa.chave).isEmpty());
    EXPECT_TRUE(cliente.sefaz.protocolo(ruim.chave).isEmpty());
}

// A rule switched off lets through the document that breaks it, the others
// still apply; a second rule is refused.
TEST(RegrasSefaz, RegraDesligadaDeixaPassar) {
    Cliente cliente;
    cliente.sefaz.desliga(RegraSefaz::CodigoNumerico);
    Nota n = Venda();
    n.cNF = QStringLiteral("12345678");
    EXPECT_EQ(Envia(cliente, n).cStat, QStringLiteral("100"));
    // The first document was authorised and holds its number, so the second needs another. Its cNF
    // still breaks the switched-off rule, so 990 shows that the freight rule goes on working.
    n.nNF = 1003;
    n.modFrete = QStringLiteral("1");
    EXPECT_EQ(Envia(cliente, n).cStat, QStringLiteral("990"));
    // Naming the same rule again is accepted; the limit is one distinct rule for each authority,
    // and the next line expects an exception for another.
    EXPECT_NO_THROW(cliente.sefaz.desliga(RegraSefaz::CodigoNumerico));
    EXPECT_THROW(cliente.sefaz.desliga(RegraSefaz::OperacaoNFCe), std::logic_error);
}

// A scripted rejection wins over the rules: the test is about that answer.
TEST(RegrasSefaz, RejeicaoRoteirizadaPrevalece) {
    Cliente cliente;
    // 104 is the status of the batch, which Envia expects, and 204 the one of the document inside
    // it.
    cliente.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 204));
    Nota n = Venda();
    // Breaks the cNF rule, so the two possible answers can be told apart: 204 from the script, 897
    // from the rule.
    n.cNF = QStringLiteral("12345678");
    EXPECT_EQ(Envia(cliente, n).cStat, QStringLiteral("204"));
    // The scripted answer was used up by the first request, so the same document now meets the
    // rules.
    EXPECT_EQ(Envia(cliente, n).cStat, QStringLiteral("897"));
}
