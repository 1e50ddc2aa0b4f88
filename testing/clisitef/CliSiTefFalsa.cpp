// Fake card-payment client library. The dialogue comes from the file named by
// VELK_CLISITEF_ROTEIRO, one entry per line:
//   configura=<status>                      answer of the configuration
//   inicia=<result>                         answer of each function opened, in turn
//   passo=<result>|<command>|<field>|<min>|<max>|<buffer>
//                                           one answer of the dialogue, in turn
//   repete=1                                every function opened plays the steps anew
//   pendentes=<count>                       answer of the pending-transactions count
//   codigo=<result>|<type>                  answer of the bar-code check
//   direto=<result>|<buffer>                answer of the direct exchange
// In the buffer "\n" stands for a line feed and "\xHH" for any byte. Every call
// is appended, with its arguments, to the file named by VELK_CLISITEF_REGISTRO.
// The script is read again at each configuration.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// C linkage keeps the names unmangled and default visibility keeps them exported even in a build
// that hides symbols, so a program can look them up by name at run time.
#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// One answer of ContinuaFuncaoSiTefInterativo, with the members in the order of the fields on a
// passo line.
struct Passo {
    int32_t resultado = 0, comando = 0, campo = 0;
    int16_t minimo = 0, maximo = 0;
    std::string buffer;
};

// The initial values are the answers given when no script is named or an entry is absent. The two
// positions advance without erasing entries, which is what lets repete play the same steps again.
struct Roteiro {
    bool lido = false, repete = false;
    int32_t configura = 0, pendentes = 0, codigo = 0, tipoCodigo = 1, direto = 4;
    std::string rxDireto = "OK  ";
    std::vector<int32_t> inicia;
    std::vector<Passo> passos;
    size_t proximoInicia = 0, proximoPasso = 0;
};

// One instance for the loaded library, built at first use. Assigning a new Roteiro to it resets
// answers, positions and the lido flag together.
Roteiro& roteiro() {
    static Roteiro r;
    return r;
}

std::string Decodifica(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape cut short by the end of the text, or an unknown one, is kept as written,
        // backslash included.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            r += '\n';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            // For "\x41" the two digits give the byte 0x41, "A". The index moves 3 here and 1 in
            // the loop, past all four characters. A zero byte can be written too, but Copia stops
            // at it.
            r += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else
            r += s[i];
    }
    return r;
}

// Gives at most maximo parts, the last one keeping any further separators: "4|a|b" with a maximum
// of 2 gives "4" and "a|b". There is always at least one part, even for an empty text, so callers
// may read p[0] unchecked.
std::vector<std::string> Divide(const std::string& s, char sep, size_t maximo) {
    std::vector<std::string> r;
    size_t inicio = 0;
    while (r.size() + 1 < maximo) {
        const size_t p = s.find(sep, inicio);
        if (p == std::string::npos)
            break;
        r.push_back(s.substr(inicio, p - inicio));
        inicio = p + 1;
    }
    r.push_back(s.substr(inicio));
    return r;
}

void Le() {
    Roteiro& r = roteiro();
    if (r.lido)
        return;
    // Set before the file is opened, so a missing name or file leaves the defaults in force and is
    // not tried again until the next configuration.
    r.lido = true;
    const char* nome = std::getenv("VELK_CLISITEF_ROTEIRO");
    if (!nome)
        return;
    std::ifstream f(nome);
    std::string linha;
    while (std::getline(f, linha)) {
        // Scripts with CR LF line ends would otherwise carry the CR into the last field, usually
        // the buffer.
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        // rfind from position 0 tests only the start of the line. The offsets that follow are the
        // prefix lengths, 10 for "configura=", and must change with the prefix. Lines matching no
        // prefix are ignored.
        if (linha.rfind("configura=", 0) == 0)
            r.configura = std::atoi(linha.c_str() + 10);
        else if (linha.rfind("repete=", 0) == 0)
            r.repete = linha != "repete=0";
        else if (linha.rfind("pendentes=", 0) == 0)
            r.pendentes = std::atoi(linha.c_str() + 10);
        else if (linha.rfind("codigo=", 0) == 0) {
            const auto p = Divide(linha.substr(7), '|', 2);
            r.codigo = std::atoi(p[0].c_str());
            // An entry without a type sets 0, whereas a script with no codigo entry at all keeps
            // the initial 1.
            r.tipoCodigo = p.size() > 1 ? std::atoi(p[1].c_str()) : 0;
        } else if (linha.rfind("direto=", 0) == 0) {
            const auto p = Divide(linha.substr(7), '|', 2);
            r.direto = std::atoi(p[0].c_str());
            // Leaving out the buffer empties the reply instead of keeping the initial text.
            r.rxDireto = p.size() > 1 ? Decodifica(p[1]) : "";
        } else if (linha.rfind("inicia=", 0) == 0)
            r.inicia.push_back(std::atoi(linha.c_str() + 7));
        else if (linha.rfind("passo=", 0) == 0) {
            // The buffer may be empty but its separator must be there: "0|1|2|3|4|" gives six
            // parts, while "0|1|2|3|4" gives five and the step is skipped. Separators inside the
            // buffer survive, as it is the last part.
            const auto p = Divide(linha.substr(6), '|', 6);
            if (p.size() < 6)
                continue;
            Passo s;
            s.resultado = std::atoi(p[0].c_str());
            s.comando = std::atoi(p[1].c_str());
            s.campo = std::atoi(p[2].c_str());
            s.minimo = static_cast<int16_t>(std::atoi(p[3].c_str()));
            s.maximo = static_cast<int16_t>(std::atoi(p[4].c_str()));
            s.buffer = Decodifica(p[5]);
            r.passos.push_back(s);
        }
    }
}

// Building a std::string from a null pointer is undefined, so null arguments are recorded as a
// visible word.
std::string T(const char* s) {
    return s ? s : "(nulo)";
}

void Registra(const std::string& linha) {
    const char* nome = std::getenv("VELK_CLISITEF_REGISTRO");
    if (!nome)
        return;
    // Opened for appending and closed at each call, so a line is already in the file if the
    // process dies right after, and earlier lines are kept.
    if (FILE* f = std::fopen(nome, "ab")) {
        std::fputs((linha + "\n").c_str(), f);
        std::fclose(f);
    }
}

void Copia(char* destino, size_t tamanho, const char* texto) {
    if (!destino || tamanho == 0)
        return;
    // Leaves room for the terminator: with a size of 6 at most 5 characters are copied and longer
    // text is cut. A null destination or a size of 0 writes nothing.
    const size_t n = std::min(std::strlen(texto), tamanho - 1);
    std::memcpy(destino, texto, n);
    destino[n] = '\0';
}

} // namespace

EXPORTA int32_t ConfiguraIntSiTefInterativoEx(const char* ip, const char* loja,
                                              const char* terminal, int16_t resultado,
                                              const char* parametros) {
    // Each configuration starts the script anew: the loader may keep this
    // library (and its state) between two components of one process.
    roteiro() = Roteiro();
    // The reset above cleared lido, so this call really reads the file, and picks up a script or
    // variable changed since the last configuration.
    Le();
    Registra("ConfiguraIntSiTefInterativoEx|" + T(ip) + "|" + T(loja) + "|" + T(terminal) + "|" +
             std::to_string(resultado) + "|" + T(parametros));
    return roteiro().configura;
}

EXPORTA int32_t IniciaFuncaoSiTefInterativo(int32_t modalidade, const char* valor,
                                            const char* cupom, const char* data, const char* hora,
                                            const char* operador, const char* parametros) {
    Le();
    Registra("IniciaFuncaoSiTefInterativo|" + std::to_string(modalidade) + "|" + T(valor) + "|" +
             T(cupom) + "|" + T(data) + "|" + T(hora) + "|" + T(operador) + "|" + T(parametros));
    Roteiro& r = roteiro();
    // Only the steps rewind, while the inicia answers go on in turn. Without repete a new function
    // continues at the step where the previous one stopped, even if that one was finished early.
    if (r.repete)
        r.proximoPasso = 0;
    // Once the inicia entries run out the answer is 10000: with a single "inicia=0" the first call
    // returns 0 and the later ones 10000.
    return r.proximoInicia < r.inicia.size() ? r.inicia[r.proximoInicia++] : 10000;
}

EXPORTA int32_t ContinuaFuncaoSiTefInterativo(int32_t* comando, int32_t* campo, int16_t* minimo,
                                              int16_t* maximo, char* buffer, int32_t tamanho,
                                              int32_t continua) {
    Le();
    // Recorded before the buffer is overwritten below, so the line shows what the caller sent in
    // reply to the previous step.
    Registra("ContinuaFuncaoSiTefInterativo|" + std::to_string(continua) + "|" + T(buffer));
    Roteiro& r = roteiro();
    // Past the last step the dialogue ends by itself: after two steps the third call returns 0
    // with command and field 0 and an empty buffer. The minimum and maximum keep the caller's
    // values.
    if (r.proximoPasso >= r.passos.size()) {
        *comando = *campo = 0;
        Copia(buffer, static_cast<size_t>(tamanho), "");
        return 0;
    }
    // The position moves on at every call, whatever continua says, so a script for a cancelled
    // dialogue must list the steps that follow the cancellation.
    const Passo& p = r.passos[r.proximoPasso++];
    *comando = p.comando;
    *campo = p.campo;
    *minimo = p.minimo;
    *maximo = p.maximo;
    Copia(buffer, static_cast<size_t>(tamanho), p.buffer.c_str());
    return p.resultado;
}

EXPORTA void FinalizaFuncaoSiTefInterativo(int16_t confirma, const char* cupom, const char* data,
                                           const char* hora, const char* parametros) {
    // Neither reads the script nor moves its positions. The confirmation is only visible in the
    // record.
    Registra("FinalizaFuncaoSiTefInterativo|" + std::to_string(confirma) + "|" + T(cupom) + "|" +
             T(data) + "|" + T(hora) + "|" + T(parametros));
}

EXPORTA int32_t EscreveMensagemPermanentePinPad(const char* mensagem) {
    Registra("EscreveMensagemPermanentePinPad|" + T(mensagem));
    return 0;
}

EXPORTA int32_t EscreveMensagemPinPad(const char* mensagem) {
    Registra("EscreveMensagemPinPad|" + T(mensagem));
    return 0;
}

EXPORTA int32_t ObtemQuantidadeTransacoesPendentes(const char* data, const char* cupom) {
    Le();
    Registra("ObtemQuantidadeTransacoesPendentes|" + T(data) + "|" + T(cupom));
    return roteiro().pendentes;
}

EXPORTA int32_t ValidaCampoCodigoEmBarras(const char* dados, int16_t* tipo) {
    Le();
    Registra("ValidaCampoCodigoEmBarras|" + T(dados));
    // The caller may pass null when it does not want the type.
    if (tipo)
        *tipo = static_cast<int16_t>(roteiro().tipoCodigo);
    return roteiro().codigo;
}

EXPORTA int32_t EnviaRecebeSiTefDireto(int16_t rede, int16_t funcao, int16_t offset, const char* tx,
                                       int16_t tamanhoTx, char* rx, int16_t tamanhoRx,
                                       int16_t* codigo, int16_t espera, const char* cupom,
                                       const char* data, const char* hora, const char* operador,
                                       int32_t confirmar) {
    Registra("EnviaRecebeSiTefDireto|" + std::to_string(rede) + "|" + std::to_string(funcao) + "|" +
             std::to_string(offset) + "|" + T(tx) + "|" + std::to_string(tamanhoTx) + "|" +
             std::to_string(tamanhoRx) + "|" + std::to_string(espera) + "|" + T(cupom) + "|" +
             T(data) + "|" + T(hora) + "|" + T(operador) + "|" + std::to_string(confirmar));
    Le();
    if (codigo)
        *codigo = 0;
    // The reply is cut to tamanhoRx - 1 characters, and the returned number comes from the script,
    // not from the length copied. A test that cares about both must make them agree.
    Copia(rx, static_cast<size_t>(tamanhoRx), roteiro().rxDireto.c_str());
    return roteiro().direto;
}

// The answer is fixed at 1 and no script entry changes it.
EXPORTA int32_t VerificaPresencaPinPad() {
    Registra("VerificaPresencaPinPad");
    return 1;
}

#ifndef VELK_SEM_OBTEMVERSAO
// Defining VELK_SEM_OBTEMVERSAO builds a library without this symbol, for callers that must cope
// with its absence. No sizes are passed in: each text takes 8 bytes with its terminator.
EXPORTA int32_t ObtemVersao(char* versao, char* versaoI) {
    Registra("ObtemVersao");
    Copia(versao, 64, "1.00   ");
    Copia(versaoI, 64, "2.00   ");
    return 0;
}
#endif

EXPORTA int32_t KeepAlivePinPad() {
    Registra("KeepAlivePinPad");
    return 1;
}

EXPORTA int32_t ObtemDadoPinPadDiretoEx(const char* chave, const char* identificador,
                                        const char* entrada, char* saida) {
    // An entrada that begins with "02" selects the longer text with two groups of digits. It has
    // 23 characters, so with the terminator it fills the 24 bytes exactly, and a longer one would
    // be cut.
    Registra("ObtemDadoPinPadDiretoEx|" + T(chave) + "|" + T(identificador) + "|" + T(entrada));
    // The digits the customer typed on the pinpad, after the four-character header.
    Copia(saida, 24,
          std::strncmp(entrada, "02", 2) == 0 ? "000012345678  000199   " : "000012345678901    ");
    return 0;
}

EXPORTA int32_t LeDigitoPinPad(const char* mensagem, char* saida) {
    Registra("LeDigitoPinPad|" + T(mensagem));
    // Five characters and the terminator, so saida needs room for 6 bytes.
    Copia(saida, 6, "7    ");
    return 0;
}

#ifndef VELK_SEM_LESIMNAO
// Left out of the library when VELK_SEM_LESIMNAO is defined. Otherwise the answer is the same 1
// for any message.
EXPORTA int32_t LeSimNaoPinPad(const char* mensagem) {
    Registra("LeSimNaoPinPad|" + T(mensagem));
    return 1;
}
#endif

EXPORTA int32_t ObtemInformacoesPinPad(char* saida) {
    Registra("ObtemInformacoesPinPad");
    // 1025 is only the upper bound for the copy. This text writes 16 bytes, terminator included,
    // and leaves the rest of saida untouched.
    Copia(saida, 1025, "PINPAD FALSO   ");
    return 0;
}
