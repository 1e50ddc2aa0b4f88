/*
 * Turns tagged text into printer commands, sends them to a device, and reads back status,
 * capabilities and cheque data. Imprimir joins the buffered lines with the new text, encodes them
 * to bytes and lets m_tags translate the tags; its callbacks ask the current dialect first and
 * fall back to the tables here. The bytes then pass through EnviarStringDevice, which opens the
 * port, adds the initialisation command when it is still due and writes. Tag translation also
 * changes m_fonte and the Config objects, so the result of a tag depends on the tags before it.
 * ControlePorta makes the port open and close around a send while the component itself stays
 * active.
 */
#include "UFisPosPrinter.h"

#include "UCaminhos.h"
#include "UCp1252.h"
#include "UFisCMC7.h"
#include "UFisCodePage.h"
#include "UFisEscBematech.h"
#include "UFisEscDaruma.h"
#include "UFisEscEpsonP2.h"
#include "UFisEscPosEpson.h"
#include "UFisExtenso.h"
#include "UFisImagem.h"
#include "UFisPosCheque.h"
#include "URelogio.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <cmath>

namespace {

// NomeModeloPosPrinter indexes this list with the enum value, so the order must follow
// TFisPosPrinterModelo. A new model needs its name here and its case in criaDialeto.
const char* const NomesModelos[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",
                                    "ppEscVox",     "ppEscDiebold",  "ppEscEpsonP2",  "ppCustomPos",
                                    "ppEscPosStar", "ppEscZJiang",   "ppEscGPrinter", "ppEscDatecs",
                                    "ppEscSunmi",   "ppExterno"};

// Indexed by TFisPosTipoStatus, so the order must match the enum. LerStatusImpressora walks from
// stErro to stBOF and depends on these being the first and last names.
const char* const NomesStatus[] = {
    "stErro",       "stApenasEscrita",  "stPoucoPapel",  "stSemPapel",    "stGavetaAberta",
    "stImprimindo", "stOffLine",        "stTampaAberta", "stErroLeitura", "stSlip",
    "stMICR",       "stAguardandoSlip", "stTOF",         "stBOF"};

const char* const Meses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                             "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// The tag table, in registration order (the order of RetornarTags).
struct LinhaTag {
    const char* nome;
    bool bloco;
    const char* ajuda;
};
// A new tag needs a row here and a translation in the dialect, in traduzTabela or, for a block, in
// traduzBlocoTabela; without one it turns into nothing. The help texts are UTF-8 and registraTags
// converts them as such.
const LinhaTag TabelaTags[] = {
    {"<e>", false, "Liga Expandido"},
    {"</e>", false, "Desliga Expandido"},
    {"<a>", false, "Liga Altura Dupla"},
    {"</a>", false, "Desliga Altura Dupla"},
    {"<n>", false, "Liga Negrito"},
    {"</n>", false, "Desliga Negrito"},
    {"<s>", false, "Liga Sublinhado"},
    {"</s>", false, "Desliga Sublinhado"},
    {"<c>", false, "Liga Condensado"},
    {"</c>", false, "Desliga Condensado"},
    {"<i>", false, "Liga Italico"},
    {"</i>", false, "Desliga Italico"},
    {"</fn>", false, "Fonte Normal"},
    {"</fa>", false, "Liga Fonte Tipo A (normal)"},
    {"</fb>", false, "Liga Fonte Tipo B (condensada)"},
    {"<in>", false, "Liga Fonte Invertida (Fundo Preto)"},
    {"</in>", false, "Desliga Fonte Invertida"},
    {"</ae>", false, "Liga Alinhamento a Esquerda"},
    {"</ce>", false, "Liga Alinhamento ao Centro"},
    {"</ad>", false, "Liga Alinhamento a Direita"},
    {"</linha_simples>", false, "Imprime Linha Simples"},
    {"</linha_dupla>", false, "Imprime Linha Dupla"},
    {"</pular_linhas>", false, "Pula N Linhas de acordo com propriedade do componente"},
    {"</logo>", false, "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"},
    {"</corte>", false, "Efetua Corte, conforme configuração de \"TipoCorte\""},
    {"</corte_parcial>", false, "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"},
    {"</corte_total>", false, "Efetua Corte Total no papel"},
    {"</abre_gaveta>", false, "Aciona a abertura da Gaveta de Dinheiro"},
    {"</beep>", false, "Emite um Beep na Impressora (não disponivel em alguns modelos)"},
    {"</zera>", false,
     "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre "
     "Linhas"},
    {"</lf>", false, "Pula para a própxima linha"},
    {"</cr>", false, "Retorna para o Inicio da Linha"},
    {"</reset>", false, "Reseta as configurações de Fonte Alinhamento"},
    {"<ad>", true, "Texto Alinhado a Direita"},
    {"<ae>", true, "Texto Alinhado a Esquerda"},
    {"<ce>", true, "Texto Centralizado"},
    {"<ean8>", true, "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"},
    {"<ean13>", true, "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"},
    {"<std>", true, "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"},
    {"<inter>", true, "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"},
    {"<code11>", true, "Cod.Barras Code11 - apenas números, tamanho livre"},
    {"<code39>", true, "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"},
    {"<code93>", true, "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"},
    {"<code128>", true, "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"},
    {"<upca>", true, "Cod.Barras UPCA - 11 numeros e 1 dig.verificador"},
    {"<upce>", true, "Cod.Barras UPCE - 11 numeros e 1 dig.verificador"},
    {"<codabar>", true, "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"},
    {"<msi>", true, "Cod.Barra MSI - Apenas números, 1 dígito verificador"},
    {"<code128a>", true, "Cod.Barras Code128 - Subtipo A"},
    {"<code128b>", true, "Cod.Barras Code128 - Subtipo B (padrão) = <code128>"},
    {"<code128c>", true, "Cod.Barras Code128 - Subtipo C (informar valores em BCD)"},
    {"<qrcode>", true, "Cod.Barras QrCode"},
    {"<abre_gaveta>", true, "Abertura de Gaveta Específica (1 ou 2)"},
    {"<barra_mostrar>", true,
     "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
    {"<barra_largura>", true, "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
    {"<barra_altura>", true, "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
    {"<qrcode>", true, "Imprime QRCode de acordo com \"ConfigQRCode\""},
    {"<qrcode_tipo>", true, "Configura o Tipo de QRCode: 1,2"},
    {"<qrcode_largura>", true, "Configura a Largura do QRCode: 1 a 16"},
    {"<qrcode_error>", true, "Configura o Error Level do QRCode: 0 a 3"},
    {"<bmp>", true,
     "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou "
     "AscII Art (0 e 1)"},
    {"<mp>", false, "Liga Modo de Impressão em Página (em memória)"},
    {"</mp>", false, "Desliga Modo de Impressão Página (em memória)"},
    {"</mp_imprimir>", false, "Comanda a Impressão da Página na memória"},
    {"<mp_direcao>", true,
     "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, "
     "3-Baixo/Topo"},
    {"<mp_esquerda>", true, "Posição Inicial Horizontal Modo Página (Esquerda)"},
    {"<mp_topo>", true, "Posição Inicial Vertical Modo Página (Topo)"},
    {"<mp_largura>", true, "Largura da Região no Modo Página"},
    {"<mp_altura>", true, "Altura da Região no Modo Página"},
    {"<mp_espaco>", true, "Espaço entre Linhas na Região no Modo Página"},
    {"</mp_configurar>", false,
     "Envia a configuração de Coordenadas da Região e direção do Modo Página"},
    {"<mp_pos>", true, "Define Posição X,Y no Modo Página"},
    {"<logo_imprimir>", true,
     "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
    {"<logo_kc1>", true, "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
    {"<logo_kc2>", true, "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
    {"<logo_fatorx>", true, "Configura o aumento Horizonal do Logo, de 1 a 4"},
    {"<logo_fatory>", true, "Configura o aumento Vertical do Logo, de 1 a 4"},
    {"<ignorar_tags>", true, "Ignora todas as Tags contidas no Bloco"},
};

const QByteArray TagsCodBarras[] = {"<ean8>",     "<ean13>",    "<std>",     "<inter>",
                                    "<code11>",   "<code39>",   "<code93>",  "<code128>",
                                    "<upca>",     "<upce>",     "<codabar>", "<msi>",
                                    "<code128a>", "<code128b>", "<code128c>"};

bool ehCodBarras(const QByteArray& tag) {
    for (const QByteArray& t : TagsCodBarras)
        if (t == tag)
            return true;
    return false;
}

// A number, or nothing.
std::optional<int> numero(const QByteArray& texto) {
    bool ok = false;
    // " 12 " gives 12, while "12a" and an empty text give nothing, which lets callers keep the
    // setting they have.
    const int v = texto.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A number (0 = false) or the words true/false in any case.
std::optional<bool> booleano(const QByteArray& texto) {
    const QByteArray t = texto.trimmed().toLower();
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    // "2" counts as true; a word other than true or false gives nothing, so the caller's fallback
    // applies.
    if (const auto n = numero(t))
        return *n != 0;
    return std::nullopt;
}

QString dataHora(const char* formato) {
    return velk::Agora().toString(QLatin1String(formato));
}

// Keeps the accepted bytes in their order and drops the rest. The cast to uchar hands bytes above
// 127 over as 128 to 255 instead of negative values, and the Code93 test against 0x7F relies on
// that.
QByteArray somente(const QByteArray& texto, const std::function<bool(uchar)>& aceita) {
    QByteArray r;
    for (const char c : texto)
        if (aceita(uchar(c)))
            r += c;
    return r;
}

bool digito(uchar c) {
    return c >= '0' && c <= '9';
}

} // namespace

QStringList NomesModelosPosPrinter() {
    QStringList nomes;
    for (const char* n : NomesModelos)
        nomes << QString::fromLatin1(n);
    return nomes;
}

// The value is the index itself, with no range check, so it must be one of the enum's models.
QString NomeModeloPosPrinter(TFisPosPrinterModelo modelo) {
    return QString::fromLatin1(NomesModelos[modelo]);
}

QString NomeStatusPosPrinter(TFisPosTipoStatus status) {
    return QString::fromLatin1(NomesStatus[status]);
}

// ---- Buffer -------------------------------------------------------------

void TFisPosBuffer::Add(const QString& linha) {
    m_linhas.append(linha);
    mudou();
}

// Goes through Add line by line, so a long list can be printed in several portions while it is
// being appended.
void TFisPosBuffer::Append(const QStringList& linhas) {
    for (const QString& l : linhas)
        Add(l);
}

void TFisPosBuffer::Insert(int indice, const QString& linha) {
    m_linhas.insert(indice, linha);
    mudou();
}

void TFisPosBuffer::Clear() {
    m_linhas.clear();
}

QString TFisPosBuffer::Text() const {
    return m_linhas.join(QStringLiteral("\r\n"));
}

// Prints the buffer as soon as it holds more than LinhasBuffer lines: with a limit of 10, the
// eleventh line sends all eleven. A limit of 0 turns this off, and the text then waits for an
// explicit print or command.
void TFisPosBuffer::mudou() {
    if (m_owner->LinhasBuffer > 0 && Count() > m_owner->LinhasBuffer &&
        !m_owner->m_imprimindoBuffer) {
        m_owner->GravarLog(QStringLiteral("Esvaziando Buffer: %1 linhas").arg(Count()), false,
                           true);
        // Imprimir empties the list some way into its work, after activating and reading the
        // status. The flag stops a line added by a handler in the meantime from starting a second
        // print of the same lines.
        m_owner->m_imprimindoBuffer = true;
        try {
            m_owner->Imprimir(QString(), false, true, true, 1);
        } catch (...) {
            // Without this reset, one failed print would switch the automatic emptying off for
            // good.
            m_owner->m_imprimindoBuffer = false;
            throw;
        }
        m_owner->m_imprimindoBuffer = false;
    }
}

// ---- Component ----------------------------------------------------------

TFisPosPrinter::TFisPosPrinter(QObject* owner)
    : QObject(owner), m_device(new TFisDevice(this)),
      m_cheques(std::make_unique<TFisPosCheques>()) {
    // The constructor leaves a dialect in place because the other methods use m_dialeto without
    // testing it.
    registraTags();
    criaDialeto(ppTexto);
}

TFisPosPrinter::~TFisPosPrinter() {
    // The owner of the handlers may already be gone.
    OnGravarLog = nullptr;
    OnEnviarStringDevice = nullptr;
    OnAguardarCheque = nullptr;
    // An exception that leaves a destructor ends the program, so a failure to close the port is
    // dropped here.
    try {
        Desativar();
    } catch (...) {
    }
    liberaDialeto();
}

void TFisPosPrinter::registraTags() {
    for (const LinhaTag& t : TabelaTags)
        m_tags.AddTags(t.nome, QString::fromUtf8(t.ajuda), t.bloco);
    // The handlers look up m_dialeto when they are called, so a change of model needs no new
    // registration.
    m_tags.OnTraduzirTag = [this](const QByteArray& tag) { return TraduzirTag(tag); };
    m_tags.OnTraduzirTagBloco = [this](const QByteArray& tag, const QByteArray& conteudo) {
        return TraduzirTagBloco(tag, conteudo);
    };
    m_tags.OnAdicionarBloco = [this](const QByteArray& bloco) {
        m_dialeto->AdicionarBlocoResposta(bloco);
    };
}

// Remembers the send handler now in place. This is the one put back when an external dialect is
// released, so the handler must be assigned before this call.
void TFisPosPrinter::Loaded() {
    m_onEnviarSalvo = OnEnviarStringDevice;
}

// Deletes a dialect created by criaDialeto, but lets go of an external one without deleting it,
// since that object belongs to the caller. For the external case it also restores the saved send
// handler.
void TFisPosPrinter::liberaDialeto() {
    if (!m_dialeto)
        return;
    if (m_dialeto == m_externo)
        OnEnviarStringDevice = m_onEnviarSalvo;
    else
        delete m_dialeto;
    m_dialeto = nullptr;
}

// Overwrites m_dialeto without freeing it, so the previous dialect must have been released first.
// The external model borrows m_externo instead of creating an object.
void TFisPosPrinter::criaDialeto(TFisPosPrinterModelo modelo) {
    switch (modelo) {
    case ppEscPosEpson:
        m_dialeto = new TFisEscPosEpson(this);
        break;
    case ppEscBematech:
        m_dialeto = new TFisEscBematech(this);
        break;
    case ppEscDaruma:
        m_dialeto = new TFisEscDaruma(this);
        break;
    case ppEscVox:
        m_dialeto = new TFisEscElgin(this);
        break;
    case ppEscDiebold:
        m_dialeto = new TFisEscDiebold(this);
        break;
    case ppEscEpsonP2:
        m_dialeto = new TFisEscEpsonP2(this);
        break;
    case ppCustomPos:
        m_dialeto = new TFisEscCustomPos(this);
        break;
    case ppEscPosStar:
        m_dialeto = new TFisEscPosStar(this);
        break;
    case ppEscZJiang:
        m_dialeto = new TFisEscZJiang(this);
        break;
    case ppEscGPrinter:
        m_dialeto = new TFisEscGPrinter(this);
        break;
    case ppEscDatecs:
        m_dialeto = new TFisEscDatecs(this);
        break;
    case ppEscSunmi:
        m_dialeto = new TFisEscSunmi(this);
        break;
    case ppExterno:
        m_dialeto = m_externo;
        break;
    default:
        m_dialeto = new TFisPosPrinterClass(this);
        // A ratio of 1.0 gives plain text the same number of columns in condensed and expanded
        // type as in the normal font.
        m_dialeto->RazaoColunaFonte = {1.0, 1.0};
    }
}

void TFisPosPrinter::SetModelo(TFisPosPrinterModelo modelo) {
    if (modelo == m_modelo)
        return;
    if (m_ativo)
        Desativar();
    GravarLog("SetModelo(" + NomeModeloPosPrinter(modelo) + ")", false, true);
    // Tested before the old dialect is released, so a refused change still leaves a usable one. An
    // active component has been deactivated by then, though.
    if (modelo == ppExterno && !m_externo)
        throw EPosPrinterException(QStringLiteral("Nenhum Modelo Externo atribuído"));
    liberaDialeto();
    criaDialeto(modelo);
    m_modelo = modelo;
}

// Attaches a dialect owned by the caller and makes it current at once, whatever the model was. A
// null pointer detaches it and goes back to plain text.
void TFisPosPrinter::SetModeloExterno(TFisPosPrinterClass* dialeto) {
    if (dialeto == m_externo)
        return;
    GravarLog(QStringLiteral("SetModeloExterno()"), false, true);
    if (!dialeto) {
        if (m_dialeto == m_externo) {
            // Must run while m_externo still points to the dialect. That comparison is how
            // liberaDialeto knows it is borrowed; with m_externo cleared first, it would delete
            // the caller's object.
            liberaDialeto();
            m_externo = nullptr;
            criaDialeto(ppTexto);
            m_modelo = ppTexto;
        } else {
            m_externo = nullptr;
            SetModelo(ppTexto);
        }
        return;
    }
    // A dialect of our own is deleted here; a previous external one just gives the send handler
    // back before it is replaced.
    if (m_dialeto != m_externo)
        delete m_dialeto;
    else
        OnEnviarStringDevice = m_onEnviarSalvo;
    m_externo = dialeto;
    m_dialeto = dialeto;
    m_modelo = ppExterno;
    m_dialeto->Configurar();
}

void TFisPosPrinter::SetAtivo(bool ativo) {
    if (ativo)
        Ativar();
    else
        Desativar();
}

// Opens the device and configures the dialect; a second call does nothing. The checks on the port
// type and the USB detection come before the device is opened, so a refused port leaves the
// component inactive.
void TFisPosPrinter::Ativar() {
    if (m_ativo)
        return;
    const QString crlf = QStringLiteral("\r\n");
    const QString linha(80, u'-');
    const TFisDeviceType tipo = m_device->DeviceType();
    QString banner = crlf + linha + crlf + "ATIVAR - " + dataHora("dd/MM/yy hh:mm:ss:zzz") + crlf +
                     "  - Modelo.: " + m_dialeto->ModeloStr + crlf +
                     "  - TimeOut: " + QString::number(m_device->TimeOut) + " milissegundos" +
                     crlf + "  - Porta..: " + Porta() + crlf +
                     "  - Tipo...: " + TFisDevice::NomeTipo(tipo).mid(2);
    if (tipo == dtSerial)
        banner += crlf + "  - Params.: " + m_device->ParamsString();
    banner += crlf + linha + crlf;
    GravarLog(banner, false, false);

    if (tipo == dtHook) {
        // No USB vendor library is registered on this system.
        const int doisPontos = int(Porta().indexOf(u':'));
        // The brand is the text after the first colon of the port name, in upper case. With no
        // colon, or nothing after it, the first message is raised; a hook port does not get past
        // this block in either case.
        const QString marca =
            doisPontos < 0 ? QString() : Porta().mid(doisPontos + 1).trimmed().toUpper();
        if (marca.isEmpty())
            throw EPosPrinterException(QStringLiteral("Nenhuma biblioteca de modo USB encontrada"));
        throw EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");
    }
    TFisUSBHardwareType hardware = htdUnknown;
    int protocolo = 0;
    // Starts from unknown and 0. An unknown device is accepted, and just a device recognised as
    // something other than a receipt printer is refused.
    m_device->DetectarTipoEProtocoloDispositivoUSB(hardware, protocolo);
    if (hardware != htdUnknown && hardware != htdPosPrinter)
        throw EPosPrinterException("Porta: " + Porta() + " não está conectada a uma Impressora");
    // A positive protocol number is taken as the model and replaces the chosen one. This happens
    // while m_ativo is still false, so SetModelo does not deactivate, and before Configurar, which
    // must run on the final dialect.
    if (protocolo > 0)
        SetModelo(TFisPosPrinterModelo(protocolo));
    m_device->Ativar();
    // Set after the device has opened, so a failure to open leaves the component inactive.
    m_ativo = true;
    m_dialeto->Configurar();
    // Makes the first send carry the initialisation command.
    m_inicializada = false;
    // -2 stands for "not asked yet": the four capability methods read the printer on their first
    // call after an activation.
    m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -2;
}

// Does nothing when inactive, which lets the destructor and the status readers call it without
// knowing the state.
void TFisPosPrinter::Desativar() {
    if (!m_ativo)
        return;
    const QString crlf = QStringLiteral("\r\n");
    const QString linha(80, u'-');
    GravarLog(crlf + linha + crlf + "DESATIVAR - " + dataHora("dd/MM/yy hh:mm:ss:zzz") + crlf +
                  linha + crlf,
              false, false);
    m_device->Desativar();
    m_ativo = false;
    m_inicializada = false;
    m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -2;
}

// Opens the device without touching m_ativo. With ControlePorta the component can thus be active
// while its port is closed between sends.
void TFisPosPrinter::abrePorta() {
    if (m_device->Ativo())
        return;
    GravarLog("Ativando a porta: " + Porta(), false, true);
    m_device->Ativar();
}

void TFisPosPrinter::fechaPorta() {
    if (!m_device->Ativo())
        return;
    GravarLog("Desativando a porta: " + Porta(), false, true);
    m_device->Desativar();
    // After a port that is not serial has closed, the next send initialises the printer again; a
    // serial port keeps the flag.
    if (!m_device->IsSerialPort())
        m_inicializada = false;
}

// ---- Columns ------------------------------------------------------------

int TFisPosPrinter::ColunasFonteCondensada() const {
    // The ratio is a character's width relative to the normal font, and the fraction is cut off:
    // 48 normal columns with a ratio of 0.75 give 64.
    return int(std::trunc(ColunasFonteNormal / m_dialeto->RazaoColunaFonte.Condensada));
}

int TFisPosPrinter::ColunasFonteExpandida() const {
    return int(std::trunc(ColunasFonteNormal / m_dialeto->RazaoColunaFonte.Expandida));
}

// Follows the font state left by the tags translated so far, with condensed taking precedence when
// expanded is on as well. Rule lines and aligned blocks take their width from here.
int TFisPosPrinter::Colunas() const {
    if (m_fonte.contem(ftCondensado))
        return ColunasFonteCondensada();
    if (m_fonte.contem(ftExpandido))
        return ColunasFonteExpandida();
    return ColunasFonteNormal;
}

// ---- Logging ------------------------------------------------------------

void TFisPosPrinter::GravarLog(const QByteArray& bytes, bool Traduz, bool AdicionaTempo) {
    // Latin-1 maps each byte to one character, so the log shows the bytes that were sent. The
    // inner call gets false because the translation has been done here already.
    GravarLog(Traduz ? TFisDevice::TraduzirString(bytes) : QString::fromLatin1(bytes), false,
              AdicionaTempo);
}

void TFisPosPrinter::GravarLog(const QString& AString, bool Traduz, bool AdicionaTempo) {
    QString texto = AString;
    if (Traduz) {
        texto.clear();
        // Control characters, those below 32 and 127, are put in readable form; other characters
        // pass unchanged, accents included.
        for (const QChar c : AString)
            texto += c.unicode() < 32 || c.unicode() == 0x7F
                         ? TFisDevice::TraduzirString(QByteArray(1, char(c.unicode())))
                         : QString(c);
    }
    bool tratado = false;
    // The handler is called even when no log file is set, and can set tratado to keep the entry
    // out of the file. It receives the text without the time stamp, which is added for the file
    // alone.
    if (OnGravarLog)
        OnGravarLog(texto, tratado);
    if (tratado || ArqLOG.trimmed().isEmpty())
        return;
    const QString linha =
        AdicionaTempo ? "-- " + dataHora("dd/MM hh:mm:ss:zzz") + " - " + texto : texto;
    QFile f(velk::MapeiaCaminho(ArqLOG));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(linha.toUtf8() + "\r\n"); // a failing log never stops a print
}

// ---- Printing -----------------------------------------------------------

QByteArray TFisPosPrinter::CodificarPaginaDeCodigo(const QString& texto) const {
    return FisCodificaTexto(texto, PaginaDeCodigo);
}

QByteArray TFisPosPrinter::decodifica(const QString& texto, bool CodificarPagina,
                                      bool DecodificarTags) {
    // Without page encoding the text still has to become single bytes, and Windows-1252 is used
    // for that.
    QByteArray bytes = CodificarPagina ? CodificarPaginaDeCodigo(texto) : velk::ParaCp1252(texto);
    const QByteArray& lf = m_dialeto->Cmd.PuloDeLinha;
    // Pairs are replaced ahead of single characters so that one line end does not become two. With
    // "\n" as the printer's jump, "a\r\nb\rc" becomes "a\nb\nc".
    if (lf != "\r\n")
        bytes.replace("\r\n", lf);
    if (lf != "\r")
        bytes.replace("\r", lf);
    if (lf != "\n")
        bytes.replace("\n", lf);
    // Tags are decoded after the text has become bytes, so the commands they produce do not pass
    // through the code page conversion. The dialect gets a hook before and after.
    if (DecodificarTags) {
        m_dialeto->AntesDecodificar(bytes);
        bytes = m_tags.DecodificarTagsFormatacao(bytes);
        m_dialeto->DepoisDecodificar(bytes);
    }
    return bytes;
}

void TFisPosPrinter::Imprimir(const QString& AString, bool PulaLinha, bool DecodificarTags,
                              bool CodificarPagina, int Copias) {
    QString texto;
    try {
        // With ControlePorta an inactive component activates itself; otherwise the caller must
        // have done so.
        if (!m_ativo) {
            if (!ControlePorta)
                throw EPosPrinterException(QStringLiteral("Não está Ativo"));
            Ativar();
        }
        // Reads the status once and reports the first fault in the order listed, so an open cover
        // is named ahead of the offline state. A write-only port yields none of these four and
        // passes.
        if (VerificarImpressora) {
            const TFisPosPrinterStatus st = LerStatusImpressora(1);
            const std::pair<TFisPosTipoStatus, const char*> faltas[] = {
                {stTampaAberta, "com Tampa Aberta"},
                {stSemPapel, "Sem Papel"},
                {stOffLine, "Desligada"},
                {stErro, "em Erro"}};
            for (const auto& [s, t] : faltas)
                if (st.contem(s))
                    throw EPosPrinterException("Impressora " + QString::fromUtf8(t));
        }
        const QString lf = QString::fromLatin1(m_dialeto->Cmd.PuloDeLinha);
        // The buffered lines come first, and no line jump is put between the last of them and
        // AString: lines "A" and "B" followed by "C" give "A", a jump, then "BC".
        texto = Buffer.m_linhas.join(lf) + AString;
    } catch (...) {
        // A failed start discards the waiting lines too, so they do not turn up on the next
        // receipt.
        Buffer.m_linhas.clear();
        throw;
    }
    // Emptied before the send, so a handler that prints during it does not repeat these lines. A
    // send that fails does not bring them back.
    Buffer.m_linhas.clear();
    GravarLog(QStringLiteral("Imprimir, Copias:%1, DecodificarTags:%2, TraduzirTags:%3")
                  .arg(Copias)
                  .arg(DecodificarTags ? "SIM" : "NAO", TraduzirTags() ? "SIM" : "NAO"),
              false, true);
    GravarLog(texto, true, false);
    // Tags are left alone at this step because the final line jump has to be added first and go
    // through the dialect's hooks together with the text.
    QByteArray bytes = decodifica(texto, CodificarPagina, false);
    if (PulaLinha)
        bytes += m_dialeto->Cmd.PuloDeLinha;
    if (DecodificarTags) {
        m_dialeto->AntesDecodificar(bytes);
        bytes = m_tags.DecodificarTagsFormatacao(bytes);
        m_dialeto->DepoisDecodificar(bytes);
    }
    // The tags are translated once and the same bytes are sent for each copy. With 0 copies
    // nothing is sent, yet the buffer is emptied and the tags have taken effect on the font state.
    for (int i = 0; i < Copias; ++i)
        EnviarStringDevice(bytes);
}

void TFisPosPrinter::ImprimirLinha(const QString& AString) {
    Imprimir(AString, true, true, true, 1);
}

// Prints the waiting lines first, so that a cut or a drawer command lands after the text that was
// added before it.
void TFisPosPrinter::ImprimirCmd(const QByteArray& AString) {
    if (Buffer.Count() > 0)
        Imprimir(QString(), false, true, true, 1);
    EnviarStringDevice(AString);
}

void TFisPosPrinter::EnviarStringDevice(const QByteArray& AString) {
    // A command the dialect leaves empty ends here, without opening the port.
    if (AString.isEmpty())
        return;
    QByteArray s = AString;
    abrePorta();
    try {
        // The initialisation command travels at the head of the first send. If the data already
        // contains it, or the dialect has none, just the flag is set. A bare Zera command goes out
        // alone and leaves the flag down, so the next send carries the initialisation.
        if (!m_inicializada) {
            const QByteArray inicio = m_dialeto->ComandoInicializa();
            if (inicio.isEmpty() || s.contains(inicio)) {
                m_inicializada = true;
            } else if (s != m_dialeto->Cmd.Zera) {
                GravarLog("EnviarStringDevice - Inicializando: " + inicio, true, true);
                s.prepend(inicio);
                m_inicializada = true;
            }
        }
        // The handler gets the bytes as Latin-1 text, one character per byte. Setting tratado
        // keeps them from the device, though the port has been opened by then.
        bool tratado = false;
        if (OnEnviarStringDevice)
            OnEnviarStringDevice(QString::fromLatin1(s), tratado);
        if (tratado) {
            GravarLog("OnEnviarStringDevice(" + s + ")", true, true);
        } else {
            GravarLog("EnviarStringDevice(" + s + ")", true, true);
            m_device->EnviaString(s);
        }
    } catch (...) {
        // Under ControlePorta the port is released after a failure too, and the error then goes on
        // to the caller.
        if (ControlePorta)
            fechaPorta();
        throw;
    }
    if (ControlePorta)
        fechaPorta();
}

void TFisPosPrinter::AbrirGaveta(int NumGaveta) {
    GravarLog(QStringLiteral("AbrirGaveta"), false, true);
    ImprimirCmd(m_dialeto->ComandoGaveta(NumGaveta));
    QThread::msleep(500);
}

// Sends the bare cut command: unlike the cut tags, it neither feeds LinhasEntreCupons first nor
// looks at CortaPapel.
void TFisPosPrinter::CortarPapel(bool Parcial) {
    GravarLog(QStringLiteral("CortarPapel(%1)").arg(Parcial ? "Parcial" : "Total"), false, true);
    ImprimirCmd(Parcial ? m_dialeto->Cmd.CorteParcial : m_dialeto->Cmd.CorteTotal);
    QThread::msleep(500);
}

void TFisPosPrinter::PularLinhas(int NumLinhas) {
    GravarLog(QStringLiteral("PularLinhas(%1)").arg(NumLinhas), false, true);
    // 0 means the configured gap between receipts, so PularLinhas(0) with LinhasEntreCupons at 7
    // feeds 7 lines.
    ImprimirCmd(m_dialeto->ComandoPuloLinhas(NumLinhas == 0 ? LinhasEntreCupons : NumLinhas));
}

// Resets the printer and initialises it again straight away. Of the font state just ftNormal
// survives, whereas Reset keeps font B as well.
void TFisPosPrinter::Zerar() {
    GravarLog(QStringLiteral("Zerar"), false, true);
    ImprimirCmd(m_dialeto->Cmd.Zera);
    // Inicializar sends the initialisation command itself; EnviarStringDevice finds it in the data
    // and does not add a second one.
    m_inicializada = false;
    m_fonte = m_fonte.contem(ftNormal) ? TFisPosFonte{ftNormal} : TFisPosFonte{};
    Inicializar();
}

void TFisPosPrinter::Inicializar() {
    GravarLog(QStringLiteral("Inicializar"), false, true);
    ImprimirCmd(m_dialeto->ComandoInicializa());
    m_inicializada = true;
}

// Sends the reset command alone and leaves the initialisation to the next send, which adds it
// because the flag is down.
void TFisPosPrinter::Reset() {
    GravarLog(QStringLiteral("Reset"), false, true);
    ImprimirCmd(m_dialeto->Cmd.Zera);
    m_inicializada = false;
    TFisPosFonte f;
    if (m_fonte.contem(ftNormal))
        f.inclui(ftNormal);
    if (m_fonte.contem(ftFonteB))
        f.inclui(ftFonteB);
    m_fonte = f;
}

// Sends a command and reads the answer for the dialects. The port must be open already: unlike
// EnviarStringDevice, this method neither opens nor initialises it.
QByteArray TFisPosPrinter::TxRx(const QByteArray& ACmd, int BytesToRead, int ATimeOut,
                                bool WaitForTerminator) {
    m_device->Limpar();
    GravarLog("TX -> " + ACmd, true, true);
    // A timeout of 0 means the device's own. Over TCP the wait is at least 1500 ms: 500 becomes
    // 1500, while 3000 stays.
    int prazo = ATimeOut == 0 ? m_device->TimeOut : ATimeOut;
    if (m_device->IsTCPPort())
        prazo = std::max(prazo, 1500);
    const int timeOutAntes = m_device->TimeOut;
    const int pausaAntes = m_device->PausaEntreBytes;
    // Both settings are changed for this exchange and put back on the normal and the failing path,
    // so an answer that does not come leaves the device as it was.
    m_device->TimeOut = prazo;
    m_device->PausaEntreBytes = 0;
    QByteArray resposta;
    try {
        // An empty command skips the send, so a caller can read on without asking the printer
        // again.
        if (!ACmd.isEmpty()) {
            m_device->EnviaString(ACmd);
            QThread::msleep(10);
        }
        if (WaitForTerminator) {
            // BytesToRead has two meanings. With WaitForTerminator it is the code of the closing
            // character, so 0 reads up to a NUL, which is then removed; otherwise it is the number
            // of bytes to read.
            resposta = m_device->LeAteTerminador(char(BytesToRead), prazo);
            if (resposta.endsWith(char(BytesToRead)))
                resposta.chop(1);
        } else {
            resposta = m_device->LeString(prazo, BytesToRead);
        }
    } catch (...) {
        m_device->TimeOut = timeOutAntes;
        m_device->PausaEntreBytes = pausaAntes;
        throw;
    }
    m_device->TimeOut = timeOutAntes;
    m_device->PausaEntreBytes = pausaAntes;
    GravarLog("RX <- " + resposta, true, true);
    return resposta;
}

// ---- Tags ---------------------------------------------------------------

void TFisPosPrinter::RetornarTags(QStringList& AStringList, bool IncluiAjuda) {
    AStringList.clear();
    for (const TFisTag& t : m_tags.Tags()) {
        QString linha = QString::fromLatin1(t.Nome);
        if (IncluiAjuda)
            linha += (t.EhBloco ? QStringLiteral(" - Bloco") : QString()) + " - " + t.Ajuda;
        AStringList << linha;
    }
}

void TFisPosPrinter::ImprimirTags() {
    GravarLog(QStringLiteral("ImprimirTags"), false, true);
    QStringList linhas;
    RetornarTags(linhas, true);
    // Writes to the list directly instead of through Add, so the automatic print cannot split the
    // block halfway. Lines waiting in the buffer are replaced and not printed.
    Buffer.m_linhas = linhas;
    // The list goes inside an ignore block so that the tag names come out as text instead of being
    // carried out.
    Buffer.m_linhas.prepend(QStringLiteral("</zera><c><ignorar_tags>"));
    Buffer.m_linhas << QStringLiteral("</ignorar_tags>") << QStringLiteral("</corte_total>");
    Imprimir(QString(), false, true, true, 1);
}

// Reduces the content to what the barcode type accepts before the dialect builds the command.
// Unsuitable characters are dropped without an error.
QByteArray TFisPosPrinter::AjustarCodBarras(const QByteArray& ABarCode,
                                            const QByteArray& ABarCodeTag) {
    const QByteArray& t = ABarCodeTag;
    QByteArray r = ABarCode;
    auto digitos = [&]() { return somente(ABarCode, digito); };
    auto preenche = [](QByteArray d, int n) {
        // Pads with zeros on the left or keeps the first n digits. For EAN-8, "123" becomes
        // "0000123"; for EAN-13, a thirteenth digit, the check digit, is cut off.
        return d.size() >= n ? d.left(n) : QByteArray(n - d.size(), '0') + d;
    };
    if (t == "<upca>")
        r = preenche(digitos(), 11);
    else if (t == "<ean13>")
        r = preenche(digitos(), 12);
    else if (t == "<ean8>")
        r = preenche(digitos(), 7);
    else if (t == "<upce>" || t == "<code128c>" || t == "<std>" || t == "<code11>" || t == "<msi>")
        r = digitos();
    else if (t == "<code39>")
        r = somente(ABarCode, [](uchar c) {
            // Lower-case letters are dropped, not converted: "ab12" becomes "12".
            return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' ||
                   c == '.' || c == '/' || digito(c) || (c >= 'A' && c <= 'Z');
        });
    else if (t == "<code93>")
        r = somente(ABarCode, [](uchar c) { return c <= 0x7F; });
    else if (t == "<inter>") {
        r = digitos();
        // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: "123"
        // becomes "0123".
        if (r.size() % 2)
            r.prepend('0');
    } else if (t == "<codabar>")
        r = somente(ABarCode, [](uchar c) {
            return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' ||
                   digito(c) || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
        });
    // Code128 and its A and B subtypes arrive here unfiltered. Data beyond 255 bytes is cut.
    return m_dialeto->ComandoCodBarras(t, r.left(255));
}

QByteArray TFisPosPrinter::TraduzirTag(const QByteArray& ATag) {
    // An unsupported tag prints nothing and leaves the font state alone, since the printer does
    // not change either.
    if (m_dialeto->TagsNaoSuportadas.contains(QString::fromLatin1(ATag)))
        return {};
    QByteArray traducao;
    // The dialect has the first say; the common table serves the tags it does not take.
    if (!m_dialeto->TraduzirTag(ATag, traducao)) {
        bool achou = false;
        traducao = traduzTabela(ATag, achou);
    }
    // Runs whichever side translated the tag, and after the translation, so the command was still
    // built with the state before this tag.
    atualizaEstadoFonte(ATag);
    GravarLog("TraduzirTag(" + ATag + ") -> " + traducao, true, true);
    return traducao;
}

QByteArray TFisPosPrinter::traduzTabela(const QByteArray& tag, bool& achou) {
    achou = true;
    TFisPosPrinterClass& d = *m_dialeto;
    const TFisPosComandos& c = d.Cmd;
    struct Fonte {
        const char* tag;
        TFisPosTipoFonte tipo;
        bool ligar;
    } static const fontes[] = {
        {"<e>", ftExpandido, true},     {"</e>", ftExpandido, false},  {"<a>", ftAlturaDupla, true},
        {"</a>", ftAlturaDupla, false}, {"<n>", ftNegrito, true},      {"</n>", ftNegrito, false},
        {"<s>", ftSublinhado, true},    {"</s>", ftSublinhado, false}, {"<c>", ftCondensado, true},
        {"</c>", ftCondensado, false},  {"<i>", ftItalico, true},      {"</i>", ftItalico, false},
        {"</fa>", ftFonteB, false},     {"</fb>", ftFonteB, true},     {"<in>", ftInvertido, true},
        {"</in>", ftInvertido, false},
    };
    // The two tags for font A and font B work as one switch: the first turns font B off and the
    // second turns it on.
    for (const Fonte& f : fontes)
        if (tag == f.tag)
            return d.ComandoFonte(f.tipo, f.ligar);
    // The paper is fed even when CortaPapel is off; just the cut command is left out.
    auto corte = [&](const QByteArray& comando) {
        return d.ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? comando : QByteArray());
    };
    if (tag == "</fn>")
        return c.FonteNormal;
    if (tag == "</ae>")
        return c.AlinhadoEsquerda;
    if (tag == "</ce>")
        return c.AlinhadoCentro;
    if (tag == "</ad>")
        return c.AlinhadoDireita;
    // The width is worked out when the tag is met, so a condensed tag earlier in the same text
    // makes the line longer in characters.
    if (tag == "</linha_simples>")
        return QByteArray(Colunas(), '-');
    if (tag == "</linha_dupla>")
        return QByteArray(Colunas(), '=');
    if (tag == "</pular_linhas>")
        return d.ComandoPuloLinhas(LinhasEntreCupons);
    if (tag == "</logo>")
        return ConfigLogo.IgnorarLogo ? QByteArray() : d.ComandoLogo();
    if (tag == "</corte>")
        return corte(TipoCorte == ctParcial ? c.CorteParcial : c.CorteTotal);
    if (tag == "</corte_parcial>")
        return corte(c.CorteParcial);
    if (tag == "</corte_total>")
        return corte(c.CorteTotal);
    if (tag == "</abre_gaveta>")
        return d.ComandoGaveta(1);
    if (tag == "</beep>")
        return c.Beep;
    // Reset and initialisation go out together, which is why atualizaEstadoFonte can mark the
    // printer as initialised for this tag. The plain reset tag sends no initialisation and lowers
    // the flag.
    if (tag == "</zera>")
        return c.Zera + d.ComandoInicializa();
    if (tag == "</lf>")
        return d.ComandoPuloLinhas(1);
    if (tag == "</cr>")
        return QByteArray("\r");
    if (tag == "</reset>")
        return c.Zera;
    if (tag == "<mp>")
        return c.LigaModoPagina;
    // The page is printed before page mode is left, so closing the mode also delivers what was
    // composed.
    if (tag == "</mp>")
        return c.ImprimePagina + c.DesligaModoPagina;
    if (tag == "</mp_imprimir>")
        return c.ImprimePagina;
    if (tag == "</mp_configurar>")
        return d.ComandoConfiguraModoPagina();
    achou = false;
    return {};
}

// Mirrors in m_fonte, m_alinhamento and m_modoPagina what the tag did to the printer. Colunas
// depends on this mirror, so a new font tag needs its pair in this table as well as in
// traduzTabela.
void TFisPosPrinter::atualizaEstadoFonte(const QByteArray& tag) {
    struct Flag {
        const char* liga;
        const char* desliga;
        TFisPosTipoFonte tipo;
    } static const flags[] = {{"<e>", "</e>", ftExpandido},   {"<a>", "</a>", ftAlturaDupla},
                              {"<n>", "</n>", ftNegrito},     {"<s>", "</s>", ftSublinhado},
                              {"<c>", "</c>", ftCondensado},  {"<i>", "</i>", ftItalico},
                              {"<in>", "</in>", ftInvertido}, {"</fb>", "</fa>", ftFonteB}};
    for (const Flag& f : flags) {
        if (tag == f.liga) {
            m_fonte.inclui(f.tipo);
            return;
        }
        if (tag == f.desliga) {
            m_fonte.exclui(f.tipo);
            return;
        }
    }
    // Rebuilds the state with just the listed flags that are on now. The normal-font tag thus
    // drops font B too, while the two reset tags keep it.
    auto mantem = [&](std::initializer_list<TFisPosTipoFonte> tipos) {
        TFisPosFonte novo;
        for (TFisPosTipoFonte t : tipos)
            if (m_fonte.contem(t))
                novo.inclui(t);
        m_fonte = novo;
    };
    if (tag == "</ae>")
        m_alinhamento = alEsquerda;
    else if (tag == "</ce>")
        m_alinhamento = alCentro;
    else if (tag == "</ad>")
        m_alinhamento = alDireita;
    else if (tag == "<mp>")
        m_modoPagina = true;
    else if (tag == "</mp>")
        m_modoPagina = false;
    else if (tag == "</fn>")
        mantem({ftNormal});
    else if (tag == "</zera>") {
        mantem({ftNormal, ftFonteB});
        m_inicializada = true;
    } else if (tag == "</reset>") {
        mantem({ftNormal, ftFonteB});
        m_inicializada = false;
    }
}

QByteArray TFisPosPrinter::TraduzirTagBloco(const QByteArray& ATag, const QByteArray& Conteudo) {
    // An unsupported block still prints its content as plain text, whereas an unsupported single
    // tag disappears.
    if (m_dialeto->TagsNaoSuportadas.contains(QString::fromLatin1(ATag)))
        return Conteudo;
    QByteArray resultado = Conteudo;
    // When the dialect returns true, its result stands; otherwise the common table replaces
    // resultado.
    if (!m_dialeto->TraduzirTagBloco(ATag, Conteudo, resultado)) {
        resultado = traduzBlocoTabela(ATag, Conteudo);
        GravarLog("TraduzirTagBloco(" + ATag + ", " + Conteudo + ") -> " + resultado, true, true);
    }
    return resultado;
}

QByteArray TFisPosPrinter::traduzBlocoTabela(const QByteArray& tag, const QByteArray& conteudo) {
    TFisPosPrinterClass& d = *m_dialeto;
    const int colunas = Colunas();
    // Makes the text exactly one line wide, cutting it on the right or filling it with spaces; the
    // flag puts the spaces on the left, which aligns the text to the right.
    auto ajusta = [&](const QByteArray& texto, bool esquerda) {
        if (texto.size() >= colunas)
            return texto.left(colunas);
        const QByteArray espacos(colunas - texto.size(), ' ');
        return esquerda ? espacos + texto : texto + espacos;
    };
    if (tag == "<ad>")
        return ajusta(conteudo, true);
    if (tag == "<ae>")
        return ajusta(conteudo, false);
    if (tag == "<ce>") {
        // In 48 columns a text of 11 gets 18 spaces before and 19 after. A text wider than the
        // line gets none and is cut by ajusta.
        const int antes = std::max(0, int((colunas - conteudo.size()) / 2));
        return ajusta(QByteArray(antes, ' ') + conteudo, false);
    }
    if (ehCodBarras(tag))
        return AjustarCodBarras(conteudo, tag);
    if (tag == "<qrcode>")
        return d.ComandoQrCode(conteudo);
    if (tag == "<abre_gaveta>")
        return d.ComandoGaveta(numero(conteudo).value_or(1));
    // Content that is not a number leaves the setting as it was.
    auto inteiro = [&](int& alvo) {
        if (const auto n = numero(conteudo))
            alvo = *n;
    };
    auto byte = [&](quint8& alvo) {
        // Just the low eight bits are kept, so 300 is stored as 44.
        if (const auto n = numero(conteudo))
            alvo = quint8(*n & 0xFF);
    };
    // The setting blocks from here on print nothing: they change the Config objects that later
    // commands are built from. The values outlast the current print, since nothing here restores
    // them.
    if (tag == "<barra_mostrar>") {
        ConfigBarras.MostrarCodigo = booleano(conteudo).value_or(ConfigBarras.MostrarCodigo);
    } else if (tag == "<barra_largura>") {
        inteiro(ConfigBarras.LarguraLinha);
    } else if (tag == "<barra_altura>") {
        inteiro(ConfigBarras.Altura);
    } else if (tag == "<qrcode_tipo>") {
        ConfigQRCode.SetTipo(numero(conteudo).value_or(ConfigQRCode.Tipo()));
    } else if (tag == "<qrcode_largura>") {
        ConfigQRCode.SetLarguraModulo(numero(conteudo).value_or(ConfigQRCode.LarguraModulo()));
    } else if (tag == "<qrcode_error>") {
        ConfigQRCode.SetErrorLevel(numero(conteudo).value_or(ConfigQRCode.ErrorLevel()));
    } else if (tag == "<bmp>") {
        return blocoImagem(conteudo);
    } else if (tag == "<mp_direcao>") {
        // Limited to the four directions, so 7 becomes 3. Unlike the other settings, an unreadable
        // value selects 0 instead of keeping the present one.
        ConfigModoPagina.Direcao = TFisPosDirecao(std::clamp(numero(conteudo).value_or(0), 0, 3));
    } else if (tag == "<mp_esquerda>") {
        inteiro(ConfigModoPagina.Esquerda);
    } else if (tag == "<mp_topo>") {
        inteiro(ConfigModoPagina.Topo);
    } else if (tag == "<mp_largura>") {
        inteiro(ConfigModoPagina.Largura);
    } else if (tag == "<mp_altura>") {
        inteiro(ConfigModoPagina.Altura);
    } else if (tag == "<mp_espaco>") {
        byte(ConfigModoPagina.EspacoEntreLinhas);
    } else if (tag == "<mp_pos>") {
        // "30,100" gives the point (30, 100), and "30" alone gives (30, 0). This block returns a
        // command at once instead of storing a setting.
        const qsizetype virgula = conteudo.indexOf(',');
        const int x = numero(virgula < 0 ? conteudo : conteudo.left(virgula)).value_or(0);
        const int y = virgula < 0 ? 0 : numero(conteudo.mid(virgula + 1)).value_or(0);
        return d.ComandoPosicionaModoPagina(QPoint(x, y));
    } else if (tag == "<logo_imprimir>") {
        // The tag says whether to print and the field whether to ignore, hence the two negations:
        // 1 sets IgnorarLogo to false, and unreadable content leaves it unchanged.
        ConfigLogo.IgnorarLogo = !booleano(conteudo).value_or(!ConfigLogo.IgnorarLogo);
    } else if (tag == "<logo_kc1>") {
        byte(ConfigLogo.KeyCode1);
    } else if (tag == "<logo_kc2>") {
        byte(ConfigLogo.KeyCode2);
    } else if (tag == "<logo_fatorx>") {
        byte(ConfigLogo.FatorX);
    } else if (tag == "<logo_fatory>") {
        byte(ConfigLogo.FatorY);
    } else if (tag == "<ignorar_tags>") {
        return conteudo;
    }
    return {};
}

// Tells the three forms of image content apart by looking at it: drawing in 0 and 1, Base64, or
// else a file path.
QByteArray TFisPosPrinter::blocoImagem(const QByteArray& conteudo) {
    const QByteArray t = conteudo.trimmed();
    if (t.isEmpty())
        return {};
    const QByteArray inicio = t.left(10);
    // The first ten bytes must be 0 or 1, or the whole text if it is shorter. This test has to
    // come before the Base64 one, because "00001111" would pass that as well.
    if (somente(inicio, [](uchar c) { return c == '0' || c == '1'; }).size() == inicio.size()) {
        QByteArray raster;
        int largura = 0, altura = 0;
        FisImagem::AsciiArtToRasterStr(QString::fromLatin1(t), raster, largura, altura);
        if (raster.isEmpty() || largura == 0 || altura == 0)
            return {};
        return m_dialeto->ComandoImprimirImagemRasterStr(raster, largura, altura);
    }
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    // Base64 needs a length divisible by four and no character outside its alphabet. "logo.bmp"
    // has eight characters, but the dot rules it out, so it is taken as a path.
    if (t.size() % 4 == 0 && base64.match(QString::fromLatin1(t)).hasMatch())
        return m_dialeto->ComandoImprimirImagemStream(QByteArray::fromBase64(t));
    return m_dialeto->ComandoImprimirImagemArquivo(QString::fromLatin1(t));
}

// ---- Status and information -----------------------------------------------

bool TFisPosPrinter::PodeLerDaPorta() const {
    switch (m_device->DeviceType()) {
    case dtFile:
    case dtParallel:
    case dtRawPrinter:
        return false;
    default:
        return true;
    }
}

// Returns the printer's state and leaves the component as it found it, activating it for the
// reading if needed. A write-only port gives stApenasEscrita without an error.
TFisPosPrinterStatus TFisPosPrinter::LerStatusImpressora(int Tentativas) {
    const int n = std::max(1, Tentativas);
    GravarLog(QStringLiteral("LerStatusImpressora( %1 )").arg(n), false, true);
    TFisPosPrinterStatus status;
    if (!PodeLerDaPorta()) {
        status.inclui(stApenasEscrita);
    } else {
        const bool eraAtivo = m_ativo;
        // Deactivates if the component was inactive before the call and closes the port under
        // ControlePorta. It runs on the normal and the failing path.
        auto restaura = [&]() {
            if (!eraAtivo)
                Desativar();
            if (ControlePorta)
                fechaPorta();
        };
        try {
            Ativar();
            abrePorta();
            for (int i = 0; i < n; ++i) {
                // Cleared for each attempt, so flags from a failed reading do not mix with the
                // next. Another attempt is made just while stErroLeitura is reported.
                status = {};
                m_dialeto->LerStatus(status);
                if (!status.contem(stErroLeitura))
                    break;
            }
            // For drawers whose sensor works the other way round: the open flag is flipped after
            // the reading.
            if (ConfigGaveta.SinalInvertido)
                status.alterna(stGavetaAberta);
        } catch (...) {
            restaura();
            throw;
        }
        restaura();
    }
    QStringList nomes;
    for (int s = stErro; s <= stBOF; ++s)
        if (status.contem(TFisPosTipoStatus(s)))
            nomes << NomeStatusPosPrinter(TFisPosTipoStatus(s));
    GravarLog("   " + nomes.join(QStringLiteral(", ")), false, true);
    return status;
}

// Unlike the status reading, this throws on a write-only port, so lerCapacidades tests the port
// before calling it.
QString TFisPosPrinter::LerInfoImpressora() {
    GravarLog(QStringLiteral("LerInfoImpressora"), false, true);
    if (!PodeLerDaPorta())
        throw EPosPrinterException("Leitura de Informações não disponível na porta: " +
                                   TFisDevice::NomeTipo(m_device->DeviceType()));
    const bool eraAtivo = m_ativo;
    QString resposta;
    auto restaura = [&]() {
        if (!eraAtivo)
            Desativar();
        if (ControlePorta)
            fechaPorta();
    };
    try {
        Ativar();
        abrePorta();
        resposta = m_dialeto->LerInfo();
        if (!resposta.isEmpty())
            GravarLog("   " + resposta, false, true);
    } catch (...) {
        restaura();
        throw;
    }
    restaura();
    return resposta;
}

// Fills the four capabilities from a single reading of the printer's information, whose lines have
// the form name=value. "Guilhotina=1" gives 1, and a missing line gives 0.
void TFisPosPrinter::lerCapacidades() {
    if (!PodeLerDaPorta()) {
        // -1 means the port cannot tell, which differs from 0, "not there": ImprimirCheque refuses
        // on 0 but goes ahead on -1.
        m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -1;
        return;
    }
    const QStringList linhas =
        LerInfoImpressora().split(QRegularExpression(QStringLiteral("\r\n|\n")));
    auto valor = [&](const QString& nome) {
        for (const QString& l : linhas)
            if (l.startsWith(nome + u'='))
                return l.mid(nome.size() + 1).trimmed().toInt();
        return 0;
    };
    m_temGuilhotina = valor(QStringLiteral("Guilhotina"));
    m_temCheque = valor(QStringLiteral("Cheque"));
    m_temAutenticacao = valor(QStringLiteral("Autenticacao"));
    // The lines are compared untrimmed, so the leading space is part of the name to be found.
    m_temMICR = valor(QStringLiteral(" MICR"));
}

// The first of the four capability methods to be called fills them together. The values last until
// the next activation or deactivation; if the reading throws, they stay at -2 and a later call
// tries again.
int TFisPosPrinter::TemGuilhotina() {
    if (m_temGuilhotina == -2)
        lerCapacidades();
    return m_temGuilhotina;
}
int TFisPosPrinter::TemCheque() {
    if (m_temCheque == -2)
        lerCapacidades();
    return m_temCheque;
}
int TFisPosPrinter::TemAutenticacao() {
    if (m_temAutenticacao == -2)
        lerCapacidades();
    return m_temAutenticacao;
}
int TFisPosPrinter::TemMICR() {
    if (m_temMICR == -2)
        lerCapacidades();
    return m_temMICR;
}

// ---- Images and logos -----------------------------------------------------

void TFisPosPrinter::ImprimirImagemStream(const QByteArray& ABMPStream) {
    GravarLog(QStringLiteral("ImprimirImagemStream( %1 bytes )").arg(ABMPStream.size()), false,
              true);
    ImprimirCmd(m_dialeto->ComandoImprimirImagemStream(ABMPStream));
}

void TFisPosPrinter::ImprimirImagemArquivo(const QString& ArquivoBMP) {
    // An unsuitable file is logged and skipped without an exception, so a missing picture does not
    // stop the receipt.
    if (!ValidaLogoBmp(ArquivoBMP)) {
        GravarLog("ImprimirImagemArquivo( " + ArquivoBMP + " ) é inválido", false, true);
        return;
    }
    GravarLog("ImprimirImagemArquivo( " + ArquivoBMP + " )", false, true);
    ImprimirCmd(m_dialeto->ComandoImprimirImagemArquivo(ArquivoBMP));
}

void TFisPosPrinter::ImprimirImagemRasterStr(const QByteArray& ARasterStr, int AWidth,
                                             int AHeight) {
    GravarLog(QStringLiteral("ImprimirImagemRasterStr( %1 bytes, %2, %3 )")
                  .arg(ARasterStr.size())
                  .arg(AWidth)
                  .arg(AHeight),
              false, true);
    ImprimirCmd(m_dialeto->ComandoImprimirImagemRasterStr(ARasterStr, AWidth, AHeight));
}

bool TFisPosPrinter::ValidaLogoBmp(const QString& APathLogo) const {
    const QString caminho = APathLogo.trimmed();
    if (caminho.isEmpty() || !QFileInfo::exists(caminho))
        return false;
    QFile f(caminho);
    // The first 30 bytes of a BMP reach to the end of its bits-per-pixel field, at offset 28, so
    // the rest of the file need not be read.
    return f.open(QIODevice::ReadOnly) && FisImagem::BMPMonocromatico(f.read(30));
}

// A negative code keeps the present one. New codes stay in ConfigLogo and also apply to logo tags
// printed later.
void TFisPosPrinter::guardaKeyCodes(int kc1, int kc2) {
    if (kc1 >= 0)
        ConfigLogo.KeyCode1 = quint8(kc1);
    if (kc2 >= 0)
        ConfigLogo.KeyCode2 = quint8(kc2);
}

void TFisPosPrinter::ImprimirLogo(int AKC1, int AKC2, int AFatorX, int AFatorY) {
    GravarLog(QStringLiteral("ImprimirLogo( %1, %2, %3, %4 )")
                  .arg(AKC1)
                  .arg(AKC2)
                  .arg(AFatorX)
                  .arg(AFatorY),
              false, true);
    guardaKeyCodes(AKC1, AKC2);
    if (AFatorX >= 0)
        ConfigLogo.FatorX = quint8(AFatorX);
    if (AFatorY >= 0)
        ConfigLogo.FatorY = quint8(AFatorY);
    // IgnorarLogo is not looked at here, unlike in the logo tag.
    ImprimirCmd(m_dialeto->ComandoLogo());
}

void TFisPosPrinter::GravarLogoStream(const QByteArray& ABMPStream, int AKC1, int AKC2) {
    GravarLog(QStringLiteral("GravarLogoStream( %1 bytes, %2, %3 )")
                  .arg(ABMPStream.size())
                  .arg(AKC1)
                  .arg(AKC2),
              false, true);
    // The codes are stored first because the dialect's command takes just the image and has no
    // parameter for them.
    guardaKeyCodes(AKC1, AKC2);
    ImprimirCmd(m_dialeto->ComandoGravarLogoStream(ABMPStream));
}

void TFisPosPrinter::GravarLogoArquivo(const QString& ArquivoBMP, int AKC1, int AKC2) {
    GravarLog(QStringLiteral("GravarLogoArquivo( %1, %2, %3 )").arg(ArquivoBMP).arg(AKC1).arg(AKC2),
              false, true);
    guardaKeyCodes(AKC1, AKC2);
    ImprimirCmd(m_dialeto->ComandoGravarLogoArquivo(ArquivoBMP));
}

void TFisPosPrinter::ApagarLogo(int AKC1, int AKC2) {
    GravarLog(QStringLiteral("ApagarLogo( %1, %2 )").arg(AKC1).arg(AKC2), false, true);
    guardaKeyCodes(AKC1, AKC2);
    ImprimirCmd(m_dialeto->ComandoApagarLogo());
}

// ---- Page mode --------------------------------------------------------------

int TFisPosPrinter::CalcularAlturaTexto(int ALinhas) const {
    // A spacing of 0 counts as 60, so 10 lines take 10 * 62 = 620; with a spacing of 30 they take
    // 320.
    const int espaco = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
    return ALinhas * (espaco + 2);
}

int TFisPosPrinter::CalcularLinhasAltura(int AAltura) const {
    return int(std::lround(double(AAltura) / (EspacoEntreLinhas + 2)));
}

int TFisPosPrinter::CalcularAlturaQRCodeAlfaNumM(const QString& QRCodeData) const {
    const int l = int(QRCodeData.size());
    // The limits are exclusive and the height grows by 32 per row: 19 characters give 248, 20 give
    // 280, and 600 or more throw.
    const std::pair<int, int> menorQue[] = {{20, 248},  {38, 280},  {61, 312},  {90, 344},
                                            {122, 376}, {154, 408}, {178, 440}, {221, 472},
                                            {262, 504}, {311, 536}, {366, 568}, {419, 600},
                                            {483, 632}, {528, 664}, {600, 696}};
    for (const auto& [limite, altura] : menorQue)
        if (l < limite)
            return altura;
    throw EPosPrinterException(QStringLiteral("QRCode muito grande"));
}

QString TFisPosPrinter::ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura,
                                                   int ALargura, TFisPosDirecao ADirecao) const {
    // The closing tag is the opening one with a slash inserted, so the name passed must include
    // its brackets.
    auto bloco = [](const QString& tag, int valor) {
        return tag + QString::number(valor) + QString(tag).replace(u'<', QStringLiteral("</"));
    };
    // Returns tag text and changes nothing by itself; the region applies once the text is printed
    // with tag decoding. The configuring tag must stay last, because it builds the command from
    // the values the blocks before it have stored.
    return bloco(QStringLiteral("<mp_direcao>"), int(ADirecao)) +
           bloco(QStringLiteral("<mp_esquerda>"), AEsquerda) +
           bloco(QStringLiteral("<mp_topo>"), ATopo) +
           bloco(QStringLiteral("<mp_altura>"), AAltura) +
           bloco(QStringLiteral("<mp_largura>"), ALargura) +
           bloco(QStringLiteral("<mp_espaco>"), EspacoEntreLinhas) +
           QStringLiteral("</mp_configurar>");
}

// ---- Cheques --------------------------------------------------------------

bool TFisPosPrinter::AguardarCheque(TFisPosOperacaoCheque operacao) {
    // Waiting needs a readable port, a known cheque station and a printer that is asking for a
    // cheque. If one is missing, the answer is false at once and the handler is not called.
    if (!PodeLerDaPorta() || TemCheque() != 1)
        return false;
    TFisPosPrinterStatus status = LerStatusImpressora(1);
    if (!status.contem(stAguardandoSlip))
        return false;
    m_cancelarCheque = false;
    // Calls the handler with the latest status. A cancellation sticks: a later call that does not
    // ask for it does not take it back.
    auto dispara = [&](TFisPosOperacaoCheque op) {
        bool cancelar = false;
        if (OnAguardarCheque)
            OnAguardarCheque(status, op, cancelar);
        if (cancelar)
            m_cancelarCheque = true;
    };
    // One turn reports the operation, sleeps ten times 50 ms with an event after each, and then
    // reads the status again. There is no time limit here: the loop ends when stTOF appears or
    // someone cancels, which a handler can also do by calling EjetarCheque.
    while (!m_cancelarCheque && !status.contem(stTOF)) {
        dispara(operacao);
        for (int i = 0; i < 10 && !m_cancelarCheque; ++i) {
            QThread::msleep(50);
            dispara(agcSleep);
        }
        if (!m_cancelarCheque)
            status = LerStatusImpressora(1);
    }
    // Kept aside because the closing event and EjetarCheque can still change m_cancelarCheque.
    const bool concluido = !m_cancelarCheque;
    if (concluido) {
        dispara(agcConcluido);
    } else {
        dispara(agcCancelado);
        EjetarCheque();
    }
    m_cancelarCheque = false;
    return concluido;
}

// Replaces the page mode settings with the cheque's region and does not put the old ones back, so
// page mode tags printed later start from these values.
QByteArray TFisPosPrinter::preparaModoPaginaCheque() {
    ConfigModoPagina.EspacoEntreLinhas = 0;
    ConfigModoPagina.Direcao = dirBaixoParaTopo;
    ConfigModoPagina.Esquerda = 0;
    ConfigModoPagina.Topo = 0;
    ConfigModoPagina.Largura = 540;
    ConfigModoPagina.Altura = 858;
    return m_dialeto->Cmd.LigaModoPagina + m_dialeto->ComandoConfiguraModoPagina();
}

QByteArray TFisPosPrinter::posicionaTextoCheque(QPoint dimensao, QPoint posicao,
                                                const QString& texto) {
    // Millimetres from the cheque's corner to dots (5.65 and 6.2 dots per mm).
    const int x = std::max(dimensao.x() - posicao.x(), 1) * 565 / 100;
    // The distance is measured from the opposite edge: with a height of 93, position 63 gives 30 *
    // 62 / 10 = 186 dots. A position on or beyond the edge counts as 1 mm, or 6 dots.
    const int y = std::max(dimensao.y() - posicao.y(), 1) * 62 / 10;
    return m_dialeto->ComandoPosicionaModoPagina(QPoint(x, y)) + decodifica(texto, true, true) +
           m_dialeto->Cmd.PuloDeLinha;
}

// Loads the cheque, optionally takes the bank from its magnetic line, looks up that bank's
// positions and sends the fields as a single page. A wait that is cancelled ends the call without
// an exception.
void TFisPosPrinter::ImprimirCheque(int CodBanco, velk::Currency AValor, QDate ADataEmissao,
                                    const QString& AFavorecido, const QString& ACidade,
                                    const QString& AComplemento, bool LerCMC7, int SegundosEspera) {
    GravarLog(QStringLiteral("ImprimirCheque( %1, %2, %3, %4, %5, %6, %7, %8 )")
                  .arg(CodBanco)
                  .arg(AValor.ParaTextoBr(2, false),
                       ADataEmissao.toString(QStringLiteral("dd/MM/yyyy")), AFavorecido, ACidade,
                       AComplemento,
                       LerCMC7 ? QStringLiteral("LerCMC7") : QStringLiteral("NaoLerCMC7"))
                  .arg(SegundosEspera),
              false, true);
    if (TemCheque() == 0)
        throw EPosPrinterException(QStringLiteral("Sem Impressora de Cheques"));
    const bool lerMICR = LerCMC7 && PodeLerDaPorta() && TemMICR() == 1;
    // ImprimirCmd would print the waiting lines, and they would come out ahead of the cheque, so
    // they are dropped.
    Buffer.Clear();
    ImprimirCmd(m_dialeto->ComandoCarregaCheque(lerMICR, SegundosEspera));
    int banco = CodBanco;
    if (lerMICR) {
        if (!AguardarCheque(agcImpressao))
            return;
        try {
            const TFisCMC7 cmc7 = LerLinhaCMC7(QString::fromLatin1(LeituraCheque()));
            // The bank read from the cheque prevails over the one passed in. If the line is
            // invalid or reading it throws, CodBanco is used as given.
            if (cmc7.Valido && cmc7.Banco != banco) {
                GravarLog(QStringLiteral("   Usando CodBanco %1, lido do CMC7").arg(cmc7.Banco),
                          false, true);
                banco = cmc7.Banco;
            }
        } catch (...) {
        }
    }
    // The default bank's positions stand in for a bank that is not listed, and the log tells which
    // one was used.
    const TFisPosCheque* pos = m_cheques->FindPosCheque(banco, true);
    if (!pos)
        throw EPosPrinterException(
            QStringLiteral("Erro ao ler coordenadas do Banco: %1").arg(banco));
    if (pos->CodBanco != banco)
        GravarLog(QStringLiteral("   Banco %1 nao encontrado, usando Banco: %2")
                      .arg(banco)
                      .arg(pos->CodBanco),
                  false, true);
    QByteArray s = preparaModoPaginaCheque();
    const QPoint dim = m_cheques->Dimensao;
    const std::pair<QPoint, QString> campos[] = {
        {pos->Valor, "#" + AValor.ParaTextoBr(2, true) + "#"},
        {pos->Extenso, "#" + ValorPorExtenso(AValor) + "#"},
        {pos->Favorecido, AFavorecido},
        {pos->Cidade, ACidade},
        {pos->Dia, ADataEmissao.toString(QStringLiteral("dd"))},
        {pos->Mes, QString::fromUtf8(Meses[std::clamp(ADataEmissao.month(), 1, 12) - 1])},
        {pos->Ano, QString::number(ADataEmissao.year())},
        {pos->Complemento, AComplemento}};
    for (const auto& [posicao, texto] : campos)
        s += posicionaTextoCheque(dim, posicao, texto);
    // The fields have just been composed in page mode so far: this prints them, leaves the mode
    // and feeds the cheque out.
    s += m_dialeto->Cmd.ImprimePagina + m_dialeto->Cmd.DesligaModoPagina +
         m_dialeto->Cmd.PuloDePagina;
    EnviarStringDevice(s);
}

// X and Y use the same millimetre measure as the positions in the cheque list, and the size comes
// from there too.
void TFisPosPrinter::ImprimirTextoCheque(int X, int Y, const QString& AString, bool AguardaCheque,
                                         int SegundosEspera) {
    GravarLog(QStringLiteral("ImprimirTextoCheque( %1, %2, %3 )").arg(X).arg(Y).arg(AString), false,
              true);
    if (TemCheque() == 0)
        throw EPosPrinterException(QStringLiteral("Sem Impressora de Cheques"));
    Buffer.Clear();
    ImprimirCmd(m_dialeto->ComandoCarregaCheque(false, SegundosEspera));
    // On a write-only port the wait is skipped and the text is sent anyway. On a readable one, a
    // wait that returns false ends the call without printing.
    if (AguardaCheque && PodeLerDaPorta() && !AguardarCheque(agcImpressao))
        return;
    QByteArray s = preparaModoPaginaCheque();
    s += posicionaTextoCheque(m_cheques->Dimensao, QPoint(X, Y), AString);
    s += m_dialeto->Cmd.ImprimePagina + m_dialeto->Cmd.DesligaModoPagina +
         m_dialeto->Cmd.PuloDePagina;
    EnviarStringDevice(s);
}

void TFisPosPrinter::EjetarCheque() {
    GravarLog(QStringLiteral("EjetarCheque"), false, true);
    ImprimirCmd(m_dialeto->ComandoEjetarCheque());
    // Stops an AguardarCheque that is running when a handler calls this method; the next wait
    // clears the flag at its start.
    m_cancelarCheque = true;
}

// Just puts the printer into reading mode and, if asked, waits for the cheque. The line itself is
// fetched afterwards with LeituraCheque, and the outcome of the wait is not reported.
void TFisPosPrinter::LerCMC7(bool AguardaCheque, int SegundosEspera) {
    GravarLog(QStringLiteral("LerCMC7"), false, true);
    if (!PodeLerDaPorta())
        throw EPosPrinterException("Leitura de Informações não disponível na porta: " +
                                   TFisDevice::NomeTipo(m_device->DeviceType()));
    if (TemMICR() == 0)
        throw EPosPrinterException(QStringLiteral("Sem leitor MICR"));
    ImprimirCmd(m_dialeto->ComandoLerCMC7(SegundosEspera));
    if (AguardaCheque)
        AguardarCheque(agcLerCMC7);
}

QByteArray TFisPosPrinter::LeituraCheque() {
    GravarLog(QStringLiteral("GetLeituraCheque"), false, true);
    return m_dialeto->LeituraCheque();
}
