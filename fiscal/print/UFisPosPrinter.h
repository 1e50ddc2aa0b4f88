/*
 * Splits a receipt printer into a front object and an exchangeable dialect. Callers use
 * TFisPosPrinter, which holds the settings, the tag processor, the text buffer and the current
 * font and alignment, plus pointers to a device and to the dialect in use. The dialect supplies a
 * table of fixed commands and virtual builders that hand back byte strings, and it keeps a pointer
 * to its printer. Printer and buffer also point at each other and see each other's private
 * members, so a change to one has to be checked against the other.
 */
#pragma once
// The receipt printer: text in a small tag language turned into the escape
// sequences of one printer family (its dialect) and sent to a device. Keeps a
// line buffer, knows the printable columns of the current font, opens the cash
// drawer, cuts paper, reads status and identification, prints images and
// stored logos and drives cheque printers.
#include "UFisDevice.h"
#include "UFisTagProcessor.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velk {
// Known by name only, which is enough to declare ImprimirCheque with a by-value parameter. Code
// that calls or defines that method needs the full type.
class Currency;
}

class TFisPosPrinter;
class TFisPosCheques;

// The numbers run from 0 (ppTexto) to 13 (ppExterno). A model inserted in the middle shifts the
// numbers of those after it, and the name list has to gain its entry at the same place.
enum TFisPosPrinterModelo {
    ppTexto,
    ppEscPosEpson,
    ppEscBematech,
    ppEscDaruma,
    ppEscVox,
    ppEscDiebold,
    ppEscEpsonP2,
    ppCustomPos,
    ppEscPosStar,
    ppEscZJiang,
    ppEscGPrinter,
    ppEscDatecs,
    ppEscSunmi,
    ppExterno
};
// The model names in declaration order ("ppTexto" ...), for choosers.
QStringList NomesModelosPosPrinter();
QString NomeModeloPosPrinter(TFisPosPrinterModelo modelo);

// The position of a value here is its bit in TFisPosFonte: ftNormal gives 1, ftNegrito 8 and
// ftAlturaDupla 256. Reordering the values therefore changes what bits() returns.
enum TFisPosTipoFonte {
    ftNormal,
    ftCondensado,
    ftExpandido,
    ftNegrito,
    ftSublinhado,
    ftInvertido,
    ftItalico,
    ftFonteB,
    ftAlturaDupla
};
enum TFisPosTipoAlinhamento { alEsquerda, alCentro, alDireita };
enum TFisPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
enum TFisPosDirecao {
    dirEsquerdaParaDireita,
    dirTopoParaBaixo,
    dirDireitaParaEsquerda,
    dirBaixoParaTopo
};
// These values take bits 0 to 13 of TFisPosPrinterStatus, so stErro is 1 and stBOF is 1 << 13 =
// 8192. Several conditions can be reported at once.
enum TFisPosTipoStatus {
    stErro,
    stApenasEscrita,
    stPoucoPapel,
    stSemPapel,
    stGavetaAberta,
    stImprimindo,
    stOffLine,
    stTampaAberta,
    stErroLeitura,
    stSlip,
    stMICR,
    stAguardandoSlip,
    stTOF,
    stBOF
};
QString NomeStatusPosPrinter(TFisPosTipoStatus status);
enum TFisPosTipoCorte { ctTotal, ctParcial };
enum TFisPosOperacaoCheque { agcCancelado, agcConcluido, agcSleep, agcImpressao, agcLerCMC7 };

// A set of enumeration values, one bit per value (bit 0 = first value).
template <typename E> class TFisSet {
public:
    constexpr TFisSet() = default;
    // Values are combined with OR, so order and duplicates make no difference: {ftNormal,
    // ftNegrito} gives 1 | 8 = 9.
    constexpr TFisSet(std::initializer_list<E> valores) {
        for (E v : valores)
            m_bits |= bit(v);
    }
    constexpr bool contem(E v) const { return m_bits & bit(v); }
    constexpr void inclui(E v) { m_bits |= bit(v); }
    // Removing a value that is absent leaves the set as it was. With ftNegrito taken out, 9
    // becomes 9 & ~8 = 1.
    constexpr void exclui(E v) { m_bits &= ~bit(v); }
    // Unlike inclui and exclui, the outcome depends on the present state, and a second call undoes
    // the first.
    constexpr void alterna(E v) { m_bits ^= bit(v); }
    // The first value of an enumeration has a bit of its own, so a font set that holds just
    // ftNormal is not empty.
    constexpr bool vazio() const { return m_bits == 0; }
    constexpr unsigned bits() const { return m_bits; }
    constexpr bool operator==(const TFisSet&) const = default;

private:
    // The enumerator's number is the shift count, so it must lie below the bit width of unsigned,
    // 32 on the usual platforms. A negative or larger number is undefined behaviour.
    static constexpr unsigned bit(E v) { return 1u << unsigned(v); }
    unsigned m_bits = 0;
};
using TFisPosFonte = TFisSet<TFisPosTipoFonte>;
using TFisPosPrinterStatus = TFisSet<TFisPosTipoStatus>;

class EPosPrinterException : public std::runtime_error {
public:
    // toStdString produces UTF-8, so read what() back as UTF-8, for instance with
    // QString::fromUtf8, or accented letters come out wrong.
    explicit EPosPrinterException(const QString& texto) : std::runtime_error(texto.toStdString()) {}
};

struct TFisConfigBarras {
    bool MostrarCodigo = false;
    int LarguraLinha = 0;
    int Altura = 0;
    int Margem = 0;
};

// Writes clamp: Tipo 1..2, LarguraModulo 1..16, ErrorLevel 0..3.
class TFisConfigQRCode {
public:
    int Tipo() const { return m_tipo; }
    int LarguraModulo() const { return m_largura; }
    int ErrorLevel() const { return m_erro; }
    // A value out of range raises nothing and is moved to the nearest limit: SetTipo(5) stores 2.
    // The fields are private and start in range, so readers can rely on the limits without
    // checking again.
    void SetTipo(int v) { m_tipo = std::clamp(v, 1, 2); }
    void SetLarguraModulo(int v) { m_largura = std::clamp(v, 1, 16); }
    void SetErrorLevel(int v) { m_erro = std::clamp(v, 0, 3); }

private:
    int m_tipo = 2, m_largura = 4, m_erro = 0;
};

struct TFisConfigLogo {
    quint8 KeyCode1 = 32;
    quint8 KeyCode2 = 32;
    quint8 FatorX = 1;
    quint8 FatorY = 1;
    bool IgnorarLogo = false;
};

// The times are quint8 and hold 0 to 255. Assigning 300 stores 300 - 256 = 44 without an error, so
// check larger values before the assignment.
struct TFisConfigGaveta {
    quint8 TempoON = 50;
    quint8 TempoOFF = 200;
    bool SinalInvertido = false;
};

// The order here is width, height, left, top, which matters for brace initialisation.
// ConfigurarRegiaoModoPagina takes its numbers in another order.
struct TFisConfigModoPagina {
    int Largura = 0, Altura = 0, Esquerda = 0, Topo = 0;
    TFisPosDirecao Direcao = dirEsquerdaParaDireita;
    quint8 EspacoEntreLinhas = 0;
};

// One byte string per printer action. An empty entry: the printer lacks it.
struct TFisPosComandos {
    // Clearing: every entry empty but the line and page feeds (LF, FF).
    void Clear() { *this = TFisPosComandos(); }
    // These two have initial values, so they work in a dialect that sets nothing. Clear assigns a
    // fresh object and so restores them, and an entry added later is reset without any change to
    // Clear.
    QByteArray PuloDeLinha{"\n"}, PuloDePagina{"\f"};
    QByteArray Beep, AlinhadoCentro, AlinhadoDireita, AlinhadoEsquerda, CorteParcial,
        DesligaAlturaDupla, DesligaInvertido, DesligaModoPagina, EspacoEntreLinhasPadrao,
        ImprimePagina, LigaAlturaDupla, LigaInvertido, FonteNormal, LigaCondensado, CorteTotal,
        EspacoEntreLinhas, LigaExpandido, DesligaCondensado, DesligaExpandido, DesligaItalico,
        DesligaNegrito, DesligaSublinhado, FonteA, FonteB, LigaItalico, LigaModoPagina, LigaNegrito,
        LigaSublinhado, Zera;
};

struct TFisPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

// A dialect: the command table and the builders of one printer family. The
// base is the plain-text printer.
class TFisPosPrinterClass {
public:
    // The owner is kept as a raw pointer with no setter, so a dialect stays tied to the printer it
    // was built with and must not use PosPrinter() after that printer is gone.
    explicit TFisPosPrinterClass(TFisPosPrinter* owner);
    // Virtual because the printer holds its dialect through a base pointer; deleting it that way
    // must run the derived destructor.
    virtual ~TFisPosPrinterClass();

    TFisPosComandos Cmd;
    TFisPosRazaoColunaFonte RazaoColunaFonte;
    QStringList TagsNaoSuportadas;
    QStringList Info; // name=value
    QString ModeloStr = QStringLiteral("Texto");
    TFisPosPrinter* PosPrinter() const { return m_posPrinter; }

    // The hooks around decoding receive the bytes by reference, so a dialect changes them in
    // place. The base leaves them as they are.
    virtual void AntesDecodificar(QByteArray& /*texto*/) {}
    virtual void AdicionarBlocoResposta(const QByteArray& /*bloco*/) {}
    virtual void DepoisDecodificar(QByteArray& /*texto*/) {}
    // The result is kept apart from the bytes: false means the tag was not handled, while true
    // with empty bytes is still an answer. The base does not touch traducao, so test the result
    // before using it.
    virtual bool TraduzirTag(const QByteArray& /*tag*/, QByteArray& /*traducao*/) { return false; }
    virtual bool TraduzirTagBloco(const QByteArray& /*tag*/, const QByteArray& /*conteudo*/,
                                  QByteArray& /*traducao*/) {
        return false;
    }
    virtual QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo);
    virtual QByteArray ComandoQrCode(const QByteArray& codigo);
    virtual QByteArray ComandoEspacoEntreLinhas(quint8 espacos);
    virtual QByteArray ComandoPaginaCodigo(TFisPosPaginaCodigo pagina);
    virtual QByteArray ComandoGaveta(int numGaveta);
    virtual QByteArray ComandoInicializa();
    virtual QByteArray ComandoPuloLinhas(int numLinhas);
    virtual QByteArray ComandoFonte(TFisPosTipoFonte tipo, bool ligar);
    // The base returns no bytes here, so a dialect overrides this only if its family has the
    // feature, and callers must be ready for an empty result.
    virtual QByteArray ComandoConfiguraModoPagina() { return {}; }
    virtual QByteArray ComandoPosicionaModoPagina(QPoint /*posicao*/) { return {}; }
    virtual QByteArray ComandoCarregaCheque(bool /*lerMICR*/, int /*segundos*/) { return {}; }
    virtual QByteArray ComandoEjetarCheque() { return {}; }
    virtual void Configurar() {}
    // The base adds nothing and clears nothing, so the caller gets back the set it passed in.
    // Start from an empty set to avoid stale conditions.
    virtual void LerStatus(TFisPosPrinterStatus& /*status*/) {}
    virtual QString LerInfo() { return {}; }
    virtual QByteArray ComandoLerCMC7(int /*segundos*/) { return {}; }
    virtual QByteArray LeituraCheque() { return {}; }
    virtual QByteArray ComandoImprimirImagemRasterStr(const QByteArray& /*raster*/, int /*largura*/,
                                                      int /*altura*/) {
        return {};
    }
    virtual QByteArray ComandoLogo() { return {}; }
    virtual QByteArray ComandoGravarLogoRasterStr(const QByteArray& /*raster*/, int /*largura*/,
                                                  int /*altura*/) {
        return {};
    }
    virtual QByteArray ComandoApagarLogo() { return {}; }

    QByteArray ComandoImprimirImagemArquivo(const QString& arquivo);
    QByteArray ComandoGravarLogoArquivo(const QString& arquivo);
    QByteArray ComandoImprimirImagemStream(const QByteArray& bmp);
    QByteArray ComandoGravarLogoStream(const QByteArray& bmp);
    // File → raster; an empty name gives nothing, a missing file raises.
    static void ArquivoImagemToRasterStr(const QString& arquivo, QByteArray& raster, int& largura,
                                         int& altura);

protected:
    // The value of an Info entry ("" when missing).
    QString valorInfo(const QString& nome) const;
    void adicionaInfo(const QString& nome, const QString& valor);

private:
    TFisPosPrinter* m_posPrinter;
};

using TFisPosOnAguardarCheque = std::function<void(TFisPosPrinterStatus status,
                                                   TFisPosOperacaoCheque operacao, bool& cancelar)>;

// The buffer of text lines callers fill; each change checks LinhasBuffer.
class TFisPosBuffer {
public:
    // Runs while the printer is still being built, through the initialiser of its Buffer member.
    // It may only store the pointer, since other members of the owner are not ready yet.
    explicit TFisPosBuffer(TFisPosPrinter* owner) : m_owner(owner) {}
    void Add(const QString& linha);
    void Append(const QStringList& linhas);
    void Insert(int indice, const QString& linha);
    void Clear();
    int Count() const { return int(m_linhas.size()); }
    // Refers to the live list, not a snapshot. Take a copy before a loop that also changes the
    // buffer.
    const QStringList& Linhas() const { return m_linhas; }
    QString Text() const;

private:
    // The printer can reach m_linhas directly. A change made that way does not call mudou by
    // itself.
    friend class TFisPosPrinter;
    void mudou();
    TFisPosPrinter* m_owner;
    QStringList m_linhas;
};

// A QObject cannot be copied, which also protects Buffer: a copied buffer would still point at the
// first printer.
class TFisPosPrinter : public QObject {
    Q_OBJECT
public:
    explicit TFisPosPrinter(QObject* owner = nullptr);
    // Must be defined where TFisPosCheques is a complete type, because destroying m_cheques
    // deletes one. A destructor defaulted in this header would not compile with the forward
    // declaration alone.
    ~TFisPosPrinter() override;

    // ---- Published settings ---------------------------------------------
    TFisPosPrinterModelo Modelo() const { return m_modelo; }
    void SetModelo(TFisPosPrinterModelo modelo);
    QString Porta() const { return m_device->Porta(); }
    void SetPorta(const QString& porta) { m_device->SetPorta(porta); }
    TFisDevice* Device() const { return m_device; }
    // A plain field, like most settings below: assigning it just stores the value and sends
    // nothing to the printer. SetModelo and SetPorta are methods because more than a field is
    // involved.
    TFisPosPaginaCodigo PaginaDeCodigo = pc850;
    int ColunasFonteNormal = 48;
    quint8 EspacoEntreLinhas = 0;
    TFisConfigBarras ConfigBarras;
    TFisConfigQRCode ConfigQRCode;
    TFisConfigLogo ConfigLogo;
    TFisConfigGaveta ConfigGaveta;
    TFisConfigModoPagina ConfigModoPagina;
    int LinhasEntreCupons = 0;
    bool CortaPapel = true;
    TFisPosTipoCorte TipoCorte = ctTotal;
    bool TraduzirTags() const { return m_tags.TraduzirTags; }
    // The flag lives in the tag processor alone, so setting it here or through TagProcessor() has
    // the same effect and the two cannot drift apart.
    void SetTraduzirTags(bool v) { m_tags.TraduzirTags = v; }
    bool IgnorarTags() const { return m_tags.IgnorarTags; }
    void SetIgnorarTags(bool v) { m_tags.IgnorarTags = v; }
    int LinhasBuffer = 0;
    bool ControlePorta = false;
    bool VerificarImpressora = false;
    QString ArqLOG;
    TFisGravarLog OnGravarLog;
    TFisGravarLog OnEnviarStringDevice;
    // The handler returns nothing, so setting cancelar, passed by reference, is how it answers;
    // status is a copy. An unset std::function throws std::bad_function_call when called, so test
    // it first.
    TFisPosOnAguardarCheque OnAguardarCheque;

    // ---- Public state ---------------------------------------------------
    TFisPosPrinterClass* PosPrinter() const { return m_dialeto; }
    // The result is null in every case, so callers must not dereference it.
    QObject* Hook() const { return nullptr; } // no USB vendor library exists here
    bool Ativo() const { return m_ativo; }
    void SetAtivo(bool ativo);
    TFisTagProcessor& TagProcessor() { return m_tags; }
    // Needs a dialect in place, as m_dialeto is not tested. The reference points into that dialect
    // and dies with it.
    const QStringList& TagsNaoSuportadas() const { return m_dialeto->TagsNaoSuportadas; }
    TFisPosBuffer Buffer{this};
    int Colunas() const;
    int ColunasFonteCondensada() const;
    int ColunasFonteExpandida() const;
    TFisPosFonte FonteStatus() const { return m_fonte; }
    TFisPosTipoAlinhamento Alinhamento() const { return m_alinhamento; }
    bool Inicializada() const { return m_inicializada; }
    bool ModoPagina() const { return m_modoPagina; }
    // This and the next three queries return int, and C++ treats a negative int as true. Compare
    // the result with a number instead of using it as a condition.
    int TemGuilhotina();
    int TemCheque();
    int TemAutenticacao();
    int TemMICR();
    // Kept apart from the dialect in use, which PosPrinter() returns; the two pointers need not be
    // equal.
    TFisPosPrinterClass* ModeloExterno() const { return m_externo; }
    void SetModeloExterno(TFisPosPrinterClass* dialeto);
    // Call once the settings are in place (as after loading from a form).
    void Loaded();

    // ---- Operations -----------------------------------------------------
    void Ativar();
    void Desativar();
    // `AString` is Unicode text; with `CodificarPagina` off it goes out in CP1252.
    void Imprimir(const QString& AString = {}, bool PulaLinha = false, bool DecodificarTags = true,
                  bool CodificarPagina = true, int Copias = 1);
    void ImprimirLinha(const QString& AString);
    // Takes bytes, not text. A QByteArray made from a plain C string stops at the first zero byte,
    // so a command such as ESC, '@', 0 needs an explicit length or QByteArrayLiteral.
    void ImprimirCmd(const QByteArray& AString);
    void AbrirGaveta(int NumGaveta = 1);
    void CortarPapel(bool Parcial = false);
    void PularLinhas(int NumLinhas = 0);
    void Zerar();
    void Inicializar();
    void Reset();
    // By default a plain string literal converts to QString and to QByteArray alike, which makes
    // the call ambiguous. Pass one of the two types explicitly.
    void GravarLog(const QString& AString, bool Traduz = false, bool AdicionaTempo = false);
    void GravarLog(const QByteArray& bytes, bool Traduz = false, bool AdicionaTempo = false);
    QByteArray TxRx(const QByteArray& ACmd, int BytesToRead = 1, int ATimeOut = 0,
                    bool WaitForTerminator = false);
    void RetornarTags(QStringList& AStringList, bool IncluiAjuda = true);
    void ImprimirTags();
    QByteArray AjustarCodBarras(const QByteArray& ABarCode, const QByteArray& ABarCodeTag);
    QByteArray TraduzirTag(const QByteArray& ATag);
    QByteArray TraduzirTagBloco(const QByteArray& ATag, const QByteArray& Conteudo);
    // Text converted to the code page (or CP1252 / plain ASCII), as printing does.
    QByteArray CodificarPaginaDeCodigo(const QString& texto) const;
    void EnviarStringDevice(const QByteArray& AString);

    // Status, information, images, logos and cheques.
    bool PodeLerDaPorta() const;
    TFisPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
    QString LerInfoImpressora();
    void ImprimirImagemStream(const QByteArray& ABMPStream);
    void ImprimirImagemArquivo(const QString& ArquivoBMP);
    // Width comes before height, the reverse of ConfigurarRegiaoModoPagina.
    void ImprimirImagemRasterStr(const QByteArray& ARasterStr, int AWidth, int AHeight);
    bool ValidaLogoBmp(const QString& APathLogo) const;
    // The -1 defaults lie outside the 0 to 255 that the ConfigLogo fields can hold, so an omitted
    // argument can be told from a real key code of 0.
    void ImprimirLogo(int AKC1 = -1, int AKC2 = -1, int AFatorX = -1, int AFatorY = -1);
    void GravarLogoStream(const QByteArray& ABMPStream, int AKC1 = -1, int AKC2 = -1);
    void GravarLogoArquivo(const QString& ArquivoBMP, int AKC1 = -1, int AKC2 = -1);
    void ApagarLogo(int AKC1 = -1, int AKC2 = -1);
    int CalcularAlturaTexto(int ALinhas) const;
    int CalcularLinhasAltura(int AAltura) const;
    int CalcularAlturaQRCodeAlfaNumM(const QString& QRCodeData) const;
    // Height comes before width, and the compiler cannot notice a swap of equal types. A region at
    // left 10, top 20, 300 wide and 100 high is passed as (10, 20, 100, 300, direction). The
    // method is const and hands back text.
    QString ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura, int ALargura,
                                       TFisPosDirecao ADirecao) const;
    void ImprimirCheque(int CodBanco, velk::Currency AValor, QDate ADataEmissao,
                        const QString& AFavorecido, const QString& ACidade,
                        const QString& AComplemento, bool LerCMC7 = false, int SegundosEspera = 5);
    void ImprimirTextoCheque(int X, int Y, const QString& AString, bool AguardaCheque = false,
                             int SegundosEspera = 5);
    void EjetarCheque();
    void LerCMC7(bool AguardaCheque = false, int SegundosEspera = 5);
    QByteArray LeituraCheque();
    // Dereferences m_cheques without a test, so the object must exist before the first call.
    TFisPosCheques& PosCheques() { return *m_cheques; }

private:
    friend class TFisPosBuffer;
    void criaDialeto(TFisPosPrinterModelo modelo);
    void liberaDialeto();
    void abrePorta();
    void fechaPorta();
    void lerCapacidades();
    void atualizaEstadoFonte(const QByteArray& tag);
    // achou tells an unknown tag from a known one whose command is empty; the returned bytes alone
    // cannot.
    QByteArray traduzTabela(const QByteArray& tag, bool& achou);
    QByteArray traduzBlocoTabela(const QByteArray& tag, const QByteArray& conteudo);
    QByteArray decodifica(const QString& texto, bool CodificarPagina, bool DecodificarTags);
    // Both points have the same type, so a swap compiles unnoticed: the size comes first, then the
    // position.
    QByteArray posicionaTextoCheque(QPoint dimensao, QPoint posicao, const QString& texto);
    QByteArray blocoImagem(const QByteArray& conteudo);
    void guardaKeyCodes(int kc1, int kc2);
    QByteArray preparaModoPaginaCheque();
    bool AguardarCheque(TFisPosOperacaoCheque operacao);
    void esvaziaBuffer(const QString& motivo = {});
    void registraTags();

    TFisPosPrinterModelo m_modelo = ppTexto;
    // Has no initial value, so the constructor must set it before anything calls Porta() or
    // SetPorta(), which use it untested.
    TFisDevice* m_device;
    TFisPosPrinterClass* m_dialeto = nullptr;
    TFisPosPrinterClass* m_externo = nullptr;
    TFisTagProcessor m_tags;
    bool m_ativo = false;
    bool m_inicializada = false;
    bool m_modoPagina = false;
    bool m_cancelarCheque = false;
    bool m_imprimindoBuffer = false;
    // Starts with the ftNormal bit set (bits() is 1), not as an empty set.
    TFisPosFonte m_fonte{ftNormal};
    TFisPosTipoAlinhamento m_alinhamento = alEsquerda;
    int m_temGuilhotina = -2, m_temCheque = -2, m_temAutenticacao = -2, m_temMICR = -2;
    TFisGravarLog m_onEnviarSalvo;
    std::unique_ptr<TFisPosCheques> m_cheques;
};
