/* Compiles one HLSL file with D3DCompile and writes its byte code:
 *   compile_shader <source.hlsl> <entry> <profile> <output.fxo> */

#include <windows.h>

#include <d3dcompiler.h>
#include <stdio.h>
#include <stdlib.h>

/* Loads a shader source into memory, compiles it, prints the compiler's messages to stderr and
   writes the byte code. ReadAll hands main a heap buffer to free, or NULL. */
static char* ReadAll(const char* path, long* length) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  fseek(file, 0, SEEK_END);
  *length = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* The extra byte keeps the request above zero for an empty file. No terminator is written, so
     the text is usable only together with its length. */
  char* text = malloc((size_t)*length + 1);
  if (text && fread(text, 1, (size_t)*length, file) != (size_t)*length) {
    free(text);
    text = NULL;
  }
  fclose(file);
  return text;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: compile_shader <source.hlsl> <entry> <profile> <output.fxo>\n");
    return 2;
  }
  long length = 0;
  char* source = ReadAll(argv[1], &length);
  if (!source) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  ID3DBlob* code = NULL;
  ID3DBlob* errors = NULL;
  const HRESULT result = D3DCompile(source, (SIZE_T)length, argv[1], NULL, NULL, argv[2], argv[3],
                                    D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
  free(source);
  /* Warnings can arrive with a successful compile, so messages are printed before the result is
     checked. */
  if (errors) {
    fprintf(stderr, "%s", (const char*)errors->lpVtbl->GetBufferPointer(errors));
    errors->lpVtbl->Release(errors);
  }
  if (FAILED(result)) return 1;
  FILE* out = fopen(argv[4], "wb");
  const size_t size = code->lpVtbl->GetBufferSize(code);
  /* A failed open leaves written at 0 without calling fwrite, and code is still released. */
  const int written = out && fwrite(code->lpVtbl->GetBufferPointer(code), 1, size, out) == size;
  if (out) fclose(out);
  code->lpVtbl->Release(code);
  return written ? 0 : 1;
}
