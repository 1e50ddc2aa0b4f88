#include "UFisNFeWSStatus.h"

#include "UFisConsStatServ.h"
#include "UFisNFeComponente.h"
#include "URelogio.h"

namespace velk {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Answers of the shared virtual authority of Rio Grande do Sul may carry a
// clock one hour off outside summer time.
const QString kDominioSVRS = QStringLiteral("svrs.rs.gov.br");

QString DataHoraLog(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

QDate DomingoDePascoa(int ano) {
    const int a = ano % 19, b = ano % 4, c = ano % 7;
    const int d = (19 * a + 24) % 30;
    const int e = (2 * b + 4 * c + 6 * d + 5) % 7;
    if (d + e < 10)
        return QDate(ano, 3, 22 + d + e);
    int dia = d + e - 9;
    if (dia == 26)
        dia = 19;
    else if (dia == 25 && d == 28 && e == 6 && a > 10)
        dia = 18;
    return QDate(ano, 4, dia);
}

// The n-th Sunday of a month.
QDate Domingo(int ano, int mes, int n) {
    QDate dia(ano, mes, 1);
    while (dia.dayOfWeek() != Qt::Sunday)
        dia = dia.addDays(1);
    return dia.addDays(7 * (n - 1));
}

} // namespace

bool HorarioDeVeraoBrasil(const QDateTime& momento, const QString& UF) {
    if (!momento.isValid() || UF.isEmpty() ||
        !QStringLiteral(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.").contains(u'.' + UF + u'.'))
        return false;
    const QDate data = momento.date();
    // October to December counts towards the season ending next February.
    const int anoInicio = data.month() >= 10 ? data.year() : data.year() - 1;
    if (anoInicio > 2018)
        return false;
    const QDate inicio = anoInicio == 2018 ? Domingo(2018, 11, 1) : Domingo(anoInicio, 10, 3);
    QDate fim = Domingo(anoInicio + 1, 2, 3);
    if (fim == DomingoDePascoa(anoInicio + 1).addDays(-49))
        fim = fim.addDays(7);
    const QDateTime de(inicio, QTime(0, 0));
    const QDateTime ate(fim, QTime(0, 0));
    return momento >= de && momento <= ate;
}

TNFeStatusServico::TNFeStatusServico(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TNFeStatusServico::Clear();
}

void TNFeStatusServico::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeStatusServico;
    FPLayout = LayNfeStatusServico;
    FPArqEnv = QStringLiteral("ped-sta");
    FPArqResp = QStringLiteral("sta");
    Fversao.clear();
    FverAplic.clear();
    FxMotivo.clear();
    FxObs.clear();
    FcStat = 0;
    FdhRecbto = {};
    FTMed = 0;
    FdhRetorno = {};
    if (FPConfiguracoes) {
        FtpAmb = FPConfiguracoes->WebServices().Ambiente();
        FcUF = FPConfiguracoes->WebServices().UFCodigo();
    }
}

void TNFeStatusServico::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    if (c.Geral().VersaoDF() >= ve400) {
        TNFeWebService::DefinirServicoEAction();
        return;
    }
    const QString ns = ObterNameSpaceWsdl();
    if (c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe &&
        c.Geral().VersaoDF() == ve310 && c.Geral().FormaEmissao() == teNormal) {
        FPServico = ns + QStringLiteral("NfeStatusServico");
        FPSoapAction = FPServico + QStringLiteral("/NfeStatusServicoNF");
    } else {
        FPServico = ns + QStringLiteral("NfeStatusServico2");
        FPSoapAction = FPServico;
    }
}

void TNFeStatusServico::DefinirDadosMsg() {
    TConsStatServ pedido(FPVersaoServico,
                         QStringLiteral("xmlns=\"") + FPDFeOwner->GetNameSpaceURI() + u'"', {},
                         true);
    pedido.tpAmb = FPConfiguracoes->WebServices().Ambiente();
    pedido.cUF = FPConfiguracoes->WebServices().UFCodigo();
    FPDadosMsg = pedido.GerarXML().toUtf8();
}

bool TNFeStatusServico::TratarResposta() {
    LerRetWS({QStringLiteral("nfeStatusServicoNF2Result"),
              QStringLiteral("NfeStatusServicoNFResult"), QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();

    TRetConsStatServ resposta;
    resposta.XmlRetorno = FPRetWS;
    resposta.LerXml();
    Fversao = resposta.versao;
    FtpAmb = resposta.tpAmb;
    FverAplic = resposta.verAplic;
    FcStat = resposta.cStat;
    FxMotivo = resposta.xMotivo;
    FcUF = resposta.cUF;
    FTMed = resposta.tMed;
    FdhRetorno = resposta.dhRetorno;
    FxObs = resposta.xObs;

    FdhRecbto = resposta.dhRecbto;
    if (FdhRecbto.isValid() && FPURL.contains(kDominioSVRS, Qt::CaseInsensitive) &&
        qAbs(FdhRecbto.secsTo(Agora())) > 50 * 60 &&
        !HorarioDeVeraoBrasil(FdhRecbto, CodigoUFParaSigla(FcUF)))
        FdhRecbto = FdhRecbto.addSecs(-3600);

    FPMsg = FxMotivo + kCRLF + FxObs;
    TWebServicesConf& ws = FPConfiguracoes->WebServices();
    if (ws.AjustaAguardaConsultaRet())
        ws.SetAguardarConsultaRet(static_cast<unsigned>(qMax(0, FTMed)) * 1000u);
    return FcStat == 107;
}

QString TNFeStatusServico::MontarMsgLog() {
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2\r\nVersão Aplicativo: %3 \r\n"
                          "Status Código: %4\r\nStatus Descrição: %5\r\nUF: %6\r\n"
                          "Recebimento: %7\r\nTempo Médio: %8\r\nRetorno: %9\r\n"
                          "Observação: %10\r\n")
        .arg(Fversao, TipoAmbienteParaTexto(FtpAmb), FverAplic, QString::number(FcStat), FxMotivo,
             CodigoUFParaSigla(FcUF), DataHoraLog(FdhRecbto), QString::number(FTMed),
             DataHoraLog(FdhRetorno), FxObs);
}

QString TNFeStatusServico::MontarMsgErro(const std::exception&) {
    return QStringLiteral(
        "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}

} // namespace velk
