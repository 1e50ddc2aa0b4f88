#pragma once
// Every section and key of the point of sale's CONF.INI (program folder), with
// the value the program takes when the key is missing. Values are texts; yes/no
// keys hold "S" and "N". An empty default means "none": the reader decides.
#include <QString>

namespace ConfIni {

struct Chave {
    const char* secao;
    const char* nome;
    const char* padrao;
};

inline constexpr const char* Arquivo = "CONF.INI";

inline constexpr const char* SecaoLocal = "ConfiguracaoLocal";
inline constexpr const char* SecaoVendas = "VENDAS";
inline constexpr const char* SecaoPosicaoCombobox = "PosicaoCombobox";
inline constexpr const char* SecaoPosicaoComboboxDAV = "PosicaoComboboxDAVVELK";
inline constexpr const char* SecaoTefTroco = "TEFTROCO";
inline constexpr const char* SecaoMapaResumo = "MAPARESUMO";
inline constexpr const char* SecaoOutros = "OUTROS";

// ConfiguracaoLocal
inline constexpr Chave CaminhoBancoServer{SecaoLocal, "CaminhoBancoServer", ""};
inline constexpr Chave CaminhoBancoVELK{SecaoLocal, "CaminhoBancoVELK", ""};
inline constexpr Chave Empresa{SecaoLocal, "Empresa", ""};
inline constexpr Chave Caixa{SecaoLocal, "Caixa", ""};
inline constexpr Chave SKIN{SecaoLocal, "SKIN", "padrao"};
inline constexpr Chave COLOCAZEROS{SecaoLocal, "COLOCAZEROS", "N"};
inline constexpr Chave NUMZEROS{SecaoLocal, "NUMZEROS", ""};
inline constexpr Chave PQSEMPRE{SecaoLocal, "PQSEMPRE", "N"};
inline constexpr Chave TECLAS_SEM_QUANTIDADE{SecaoLocal, "TECLAS_SEM_QUANTIDADE", "N"};
inline constexpr Chave OFFLINE{SecaoLocal, "OFFLINE", ""};
inline constexpr Chave DESATIVAR_MULTEMP{SecaoLocal, "DESATIVAR_MULTEMP", "N"};
inline constexpr Chave PastaArqVendas{SecaoLocal, "PastaArqVendas", ""};
inline constexpr Chave CaminhoBancoPAF{SecaoLocal, "CaminhoBancoPAF", ""};
inline constexpr Chave TIPO_IMPRESSAO{SecaoLocal, "TIPO_IMPRESSAO", ""};
inline constexpr Chave REDECARDTESTE{SecaoLocal, "REDECARDTESTE", "N"};
inline constexpr Chave CAMINHO_BACKUP{SecaoLocal, "CAMINHO_BACKUP", ""};

// VENDAS
inline constexpr Chave SELCLI{SecaoVendas, "SELCLI", "N"};
inline constexpr Chave CONSULPRO{SecaoVendas, "CONSULPRO", ""};

// Remembered choices of search windows
inline constexpr Chave ComboConsVend{SecaoPosicaoCombobox, "FrmConsVend.ComboCons", ""};
inline constexpr Chave ComboConsOrcamento{SecaoPosicaoCombobox, "FrmConsOrcamento.ComboCons", ""};
inline constexpr Chave ComboConsOrcamentoDAV{SecaoPosicaoComboboxDAV, "FrmConsOrcamento.ComboCons",
                                             ""};
inline constexpr Chave ComboTpgtoDAV{SecaoPosicaoComboboxDAV, "FrmConsOrcamento.ComboTpgto", ""};

// Card cash-back change record
inline constexpr Chave TefTrocoCNPJ{SecaoTefTroco, "CNPJ", ""};
inline constexpr Chave TefTrocoTITULO{SecaoTefTroco, "TITULO", ""};

inline constexpr Chave GTINICIAL{SecaoMapaResumo, "GTINICIAL", ""};
inline constexpr Chave XML_MOV_CNPJ{SecaoOutros, "XML_MOV_CNPJ", "N"};

// The INI file "update" beside the program: newest version known to the updater.
inline constexpr const char* ArquivoUpdate = "update";
inline constexpr Chave VersaoUpdate{SecaoLocal, "versao", ""};

inline constexpr Chave Todas[] = {
    CaminhoBancoServer,
    CaminhoBancoVELK,
    Empresa,
    Caixa,
    SKIN,
    COLOCAZEROS,
    NUMZEROS,
    PQSEMPRE,
    TECLAS_SEM_QUANTIDADE,
    OFFLINE,
    DESATIVAR_MULTEMP,
    PastaArqVendas,
    CaminhoBancoPAF,
    TIPO_IMPRESSAO,
    REDECARDTESTE,
    CAMINHO_BACKUP,
    SELCLI,
    CONSULPRO,
    ComboConsVend,
    ComboConsOrcamento,
    ComboConsOrcamentoDAV,
    ComboTpgtoDAV,
    TefTrocoCNPJ,
    TefTrocoTITULO,
    GTINICIAL,
    XML_MOV_CNPJ,
};

// The program folder's CONF.INI.
QString Caminho();
// The key's value, or its default when the key is missing or empty.
QString Le(const Chave& chave);
// Writes the key; throws when the file cannot be written.
void Grava(const Chave& chave, const QString& valor);

} // namespace ConfIni
