#pragma once
// The benchmark's input: a large synthetic token stream shaped like a mesh (vertices of eight
// floats, triangles of three ints, keywords in between), made from a fixed seed, so every run
// writes and reads the same bytes.

#include <cstdint>
#include <vector>

class LoadStream;
class SaveStream;

struct SMeshData {
    std::vector<float> vertices;  // 8 floats per vertex: position, normal, texture coordinates
    std::vector<int> triangles;   // 3 vertex indices per triangle
};

constexpr int kFloatsPerVertex = 8;
constexpr int kVerticesPerBlock = 256;

// Fills mesh with vertexCount vertices and triangleCount triangles drawn from seed.
void MakeMeshData(SMeshData* mesh, int vertexCount, int triangleCount, uint32_t seed);

// Writes mesh as a MESH stream: header, counts, blocks of vertex lines, triangle lines.
// Answers 0, or -1 when the stream reports a failure on Close.
int WriteMeshStream(SaveStream& out, const SMeshData& mesh);

// Reads a MESH stream into mesh (sized from its counts, which are checked first). Answers 0,
// or -1 at the first unexpected keyword or short read.
int ReadMeshStream(LoadStream& in, SMeshData* mesh);
