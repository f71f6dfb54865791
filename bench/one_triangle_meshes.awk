# The rest of a text model whose material list the caller wrote: the list's end, a material
# table that gives material i to mesh i, and n meshes of one triangle each, through
# END_OF_MODEL. Shared by the generators of bench/ that vary only the materials.
function one_triangle_meshes(n,    i) {
    printf "END_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\n"
    for (i = 0; i < n; ++i) printf "MESH %d USES %d\r\n", i, i
    printf "END_OF_MATERIAL_TABLE\r\n"
    for (i = 0; i < n; ++i) {
        printf "MESH \"m%d\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n", i
        printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
        printf "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"m%d\"\r\n", i
    }
    printf "END_OF_MODEL\r\n"
}
